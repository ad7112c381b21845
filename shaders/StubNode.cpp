#include "shaders/StubNode.h"

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "graph/NodeRegistry.h"
#include "graph/TypedSlot.h"
#include "shaders/BufferNode.h"
#include "shaders/StubAnalyzer.h"
#include "shaders/ValueStubSlot.h"

#include <typeinfo>

LUMO_REGISTER_NODE_CLASS(StubNode, "Stub", StubNode)

namespace {

// A document stub's "source" is analysed while the document loads, so that
// its parameter slots exist when the loader connects slots by name.
void ReadStubFields(const JsonFields& object, const std::shared_ptr<Node>& node) {
    auto* stub = dynamic_cast<StubNode*>(node.get());
    std::string text;
    if (stub && object.Read("source", text)) {
        stub->SetSource(text);
    }
}

} // namespace

LUMO_REGISTER_NODE_FIELD_READER(StubNode, "Stub", ReadStubFields, "source")

template <typename T> bool ValueStubSlot<T>::AcceptsNode(const std::shared_ptr<Node>& node) {
    if (!node) {
        return false;
    }
    std::shared_ptr<Node> resolved = node->Resolve();
    return dynamic_cast<StubNode*>(resolved.get()) != nullptr ||
           dynamic_cast<ValueNode<T>*>(resolved.get()) != nullptr;
}

template class ValueStubSlot<float>;
template class ValueStubSlot<Vec2>;
template class ValueStubSlot<Vec3>;
template class ValueStubSlot<Vec4>;
template class ValueStubSlot<Matrix>;

namespace {

// The slot class a parameter type needs; null for void and unknown types.
const std::type_info* SlotClassFor(ParamType type) {
    switch (type) {
    case ParamType::Float:
        return &typeid(ValueStubSlot<float>);
    case ParamType::Vec2:
        return &typeid(ValueStubSlot<Vec2>);
    case ParamType::Vec3:
        return &typeid(ValueStubSlot<Vec3>);
    case ParamType::Vec4:
        return &typeid(ValueStubSlot<Vec4>);
    case ParamType::Mat4:
        return &typeid(ValueStubSlot<Matrix>);
    case ParamType::Sampler:
    case ParamType::Image2D:
        return &typeid(ValueSlot<TexturePtr>);
    case ParamType::Buffer:
        return &typeid(TypedSlot<BufferNode>);
    case ParamType::Void:
    case ParamType::Invalid:
        break;
    }
    return nullptr;
}

// A new slot registers itself with the owner as an input, by name and traversed.
std::unique_ptr<Slot> CreateParamSlot(Node* owner, ParamType type, const std::string& name) {
    switch (type) {
    case ParamType::Float:
        return std::make_unique<ValueStubSlot<float>>(owner, name);
    case ParamType::Vec2:
        return std::make_unique<ValueStubSlot<Vec2>>(owner, name);
    case ParamType::Vec3:
        return std::make_unique<ValueStubSlot<Vec3>>(owner, name);
    case ParamType::Vec4:
        return std::make_unique<ValueStubSlot<Vec4>>(owner, name);
    case ParamType::Mat4:
        return std::make_unique<ValueStubSlot<Matrix>>(owner, name);
    case ParamType::Sampler:
    case ParamType::Image2D:
        return std::make_unique<ValueSlot<TexturePtr>>(owner, name);
    case ParamType::Buffer:
        return std::make_unique<TypedSlot<BufferNode>>(owner, name);
    case ParamType::Void:
    case ParamType::Invalid:
        break;
    }
    return nullptr;
}

} // namespace

StubNode::StubNode()
    : source(this, "Source",
             {.input = false, .meaning = "the stub's text; documents write it as the \"source\" member"}) {}

// Members go in reverse order of declaration: the parameter slots before the
// metadata their keys point into, and before "Source".
StubNode::~StubNode() = default;

Slot* StubNode::GetParamSlot(const StubParameter& parameter) const {
    auto it = paramSlots.find(&parameter);
    return it == paramSlots.end() ? nullptr : it->second.get();
}

Slot* StubNode::GetParamSlot(const std::string& name) const {
    auto it = paramSlotsByName.find(name);
    return it == paramSlotsByName.end() ? nullptr : it->second;
}

void StubNode::Operate() {
    std::unique_ptr<StubMetadata> analysed = StubAnalyzer::FromText(source.GetValue());
    if (!analysed) {
        return;
    }

    // "Source" leaves the lists too; it stays a member and keeps its connection.
    ClearSlots();
    // Take ownership of the old slots by name, the later of two equal names
    // winning as in paramSlotsByName; the loser has no name to be found by
    // and goes at once.
    std::map<std::string, std::unique_ptr<Slot>> previous;
    for (auto& [parameter, slot] : paramSlots) {
        if (slot) {
            previous[parameter->name] = std::move(slot);
        }
    }
    paramSlots.clear();
    paramSlotsByName.clear();
    metadata = std::move(analysed);

    for (const StubParameter& parameter : metadata->params) {
        std::unique_ptr<Slot> slot;
        const std::type_info* slotClass = SlotClassFor(parameter.type);
        auto reusable = previous.find(parameter.name);
        if (slotClass && reusable != previous.end() && typeid(*reusable->second) == *slotClass) {
            // Keeps the connection and the default value across the new text.
            slot = std::move(reusable->second);
            previous.erase(reusable);
            RegisterSlot(slot.get(), true, true, true);
        } else {
            slot = CreateParamSlot(this, parameter.type, parameter.name);
        }
        paramSlots[&parameter] = std::move(slot);
    }
    // Whatever is left in previous (vanished or retyped parameters) is destroyed here.
    previous.clear();

    for (const auto& [parameter, slot] : paramSlots) {
        if (slot) {
            paramSlotsByName[parameter->name] = slot.get();
        }
    }
}

void StubNode::SetSource(const std::string& text) {
    source.SetDefault(text);
    Update();
}

void StubNode::Reanalyse() {
    evaluated = false;
    Update();
    if (!evaluated && !complete) {
        Operate();
        evaluated = true;
    }
}

void StubNode::HandleMessage(const NodeMessage& message) {
    switch (message.type) {
    case MessageType::ConnectionChanged:
        if (message.slot == &source) {
            Reanalyse();
        }
        NotifyDependants(MessageType::ValueChanged);
        break;
    case MessageType::ValueChanged:
        if (message.slot == &source) {
            Reanalyse();
            NotifyDependants(MessageType::ValueChanged);
        } else if (message.slot) {
            // A stub upstream changes the generated code; a plain value only
            // changes a uniform, which passes read at draw time.
            std::shared_ptr<Node> input = message.slot->GetNode();
            if (dynamic_cast<StubNode*>(input.get())) {
                NotifyDependants(MessageType::ValueChanged);
            } else {
                NotifyDependants(MessageType::OutputChanged);
            }
        }
        break;
    case MessageType::InfoChanged:
        if (!message.source) {
            if (std::shared_ptr<Node> text = source.GetNode()) {
                text->SetName(GetName());
            }
        }
        break;
    default:
        break;
    }
}

void StubNode::CopyFrom(const std::shared_ptr<Node>& model) {
    auto* stub = dynamic_cast<StubNode*>(model.get());
    if (!stub) {
        return;
    }
    source.SetDefault(stub->GetSource());
    evaluated = false;
    if (const StubMetadata* modelMetadata = stub->GetMetadata()) {
        SetName(modelMetadata->name);
    }
    Reanalyse();
}
