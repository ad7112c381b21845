#include "document/JSONDeserializer.h"

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "graph/Document.h"
#include "graph/Ghost.h"
#include "graph/NodeRegistry.h"
#include "graph/Reachability.h"
#include "graph/ValueSlot.h"
#include "system/Log.h"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace {

constexpr size_t NotFound = std::string::npos;

// The offset of the first bracket that opens a level deeper than MaxNesting,
// or NotFound. Strings are skipped with their escapes the way the parser reads
// them, so up to the point where the parser would stop on an error both see
// the same depth: a text that passes here never takes the parser deeper.
size_t FindExcessiveNesting(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > JSONDeserializer::MaxNesting) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return NotFound;
}

// `Node 7 ("Clip")`: how messages name a node of the document.
std::string Describe(int32_t id, const std::string& className) {
    return "Node " + std::to_string(id) + " (\"" + className + "\")";
}

// The class name a document would give the node.
const char* ClassNameOf(const Node& node) {
    if (node.IsGhost()) {
        return "ghost";
    }
    const NodeClass* nodeClass = NodeRegistry::Instance().TryFindByType(node);
    return nodeClass ? nodeClass->GetName().c_str() : "unregistered class";
}

template <typename T> void ApplyDefaultOf(Slot& slot, const JsonFields& entry) {
    auto* valueSlot = dynamic_cast<ValueSlot<T>*>(&slot);
    T value{};
    if (valueSlot && entry.Read("default", value)) {
        valueSlot->DefaultNode()->SetValue(value);
    }
}

} // namespace

JSONDeserializer::JSONDeserializer(const std::string& text, uint64_t payloadLimit)
    : payloadBudget(payloadLimit) {
    if (text.size() > DocumentLimits::MaxDocumentBytes) {
        LOG_ERROR("The document is %zu bytes, over the limit of %llu bytes; it is not loaded", text.size(),
                  static_cast<unsigned long long>(DocumentLimits::MaxDocumentBytes));
        return;
    }
    // A 0 byte cannot stand anywhere in JSON text (not even in a string), and
    // the parser would take it for the end of the text.
    if (size_t zero = text.find('\0'); zero != NotFound) {
        LOG_ERROR("The document is not valid JSON: a 0 byte at byte %zu", zero);
        return;
    }
    if (size_t deep = FindExcessiveNesting(text); deep != NotFound) {
        LOG_ERROR("The document nests arrays and objects deeper than %d levels at byte %zu; it is not loaded",
                  MaxNesting, deep);
        return;
    }
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    if (dom.HasParseError()) {
        LOG_ERROR("The document is not valid JSON: %s (at byte %zu)",
                  rapidjson::GetParseError_En(dom.GetParseError()), dom.GetErrorOffset());
        return;
    }
    if (!dom.IsObject()) {
        LOG_ERROR("The document is %s, not an object with \"nodes\"; it is not loaded", Json::KindName(dom));
        return;
    }
    auto nodesMember = dom.FindMember("nodes");
    if (nodesMember == dom.MemberEnd()) {
        LOG_ERROR("The document has no \"nodes\"; it is not loaded");
        return;
    }
    const rapidjson::Value& nodes = nodesMember->value;
    if (!nodes.IsArray()) {
        LOG_ERROR("The document's \"nodes\" is %s, not an array; it is not loaded", Json::KindName(nodes));
        return;
    }

    LOG_INFO("Loading nodes...");
    std::vector<std::optional<CreatedNode>> created;
    created.reserve(nodes.Size());
    for (rapidjson::SizeType i = 0; i < nodes.Size(); ++i) {
        created.push_back(CreateNode(nodes[i], i));
    }
    LOG_INFO("Loading connections...");
    for (rapidjson::SizeType i = 0; i < nodes.Size(); ++i) {
        if (created[i]) {
            ConnectSlots(nodes[i], *created[i]);
        }
    }
    LOG_INFO("Loading done.");
}

std::optional<JSONDeserializer::CreatedNode> JSONDeserializer::CreateNode(const rapidjson::Value& object,
                                                                          size_t index) {
    if (!object.IsObject()) {
        LOG_ERROR("\"nodes\"[%zu] is %s, not a node object; it is skipped", index, Json::KindName(object));
        return std::nullopt;
    }
    auto classMember = object.FindMember("node");
    std::string className;
    if (classMember == object.MemberEnd() || !Json::Read(classMember->value, className)) {
        LOG_ERROR("\"nodes\"[%zu] has no \"node\" string naming its class; it is skipped", index);
        return std::nullopt;
    }
    auto idMember = object.FindMember("id");
    int32_t id = 0;
    if (idMember == object.MemberEnd()) {
        LOG_ERROR("\"nodes\"[%zu] (\"%s\") has no \"id\"; it is skipped", index, className.c_str());
        return std::nullopt;
    }
    if (!Json::Read(idMember->value, id)) {
        LOG_ERROR("\"nodes\"[%zu] (\"%s\"): \"id\" must be %s, not %s; it is skipped", index,
                  className.c_str(), Json::ExpectedKind<int32_t>(), Json::KindName(idMember->value));
        return std::nullopt;
    }

    std::shared_ptr<Node> node;
    if (className == "ghost") {
        node = std::make_shared<Ghost>();
    } else if (const NodeClass* nodeClass = NodeRegistry::Instance().FindByName(className)) {
        node = nodeClass->Create();
    } else {
        LOG_ERROR("%s: no node class has this name; it is skipped", Describe(id, className).c_str());
        return std::nullopt;
    }
    // A later object with the same id replaces the earlier node here; the
    // earlier one lives on only if something else holds it.
    idMap[id] = node;

    JsonFields fields(object, Describe(id, className), &payloadBudget);
    std::string name;
    if (fields.Read("name", name, JsonFields::Need::Optional)) {
        node->SetName(name);
    }
    Vec2 position;
    if (fields.Read("position", position, JsonFields::Need::Optional)) {
        node->SetPosition(position);
    }
    if (!node->IsGhost()) {
        if (NodeFieldReader reader = NodeFieldReaders::Instance().Find(className)) {
            reader(fields, node);
        }
    }
    // The exact type: a class derived from Document would not be a root.
    const Node& created = *node;
    if (typeid(created) == typeid(Document)) {
        root = std::static_pointer_cast<Document>(node);
    }
    return CreatedNode{id, std::move(className)};
}

void JSONDeserializer::ConnectSlots(const rapidjson::Value& object, const CreatedNode& created) {
    auto found = idMap.find(created.id);
    if (found == idMap.end()) {
        return;
    }
    std::shared_ptr<Node> node = found->second;
    const std::string where = Describe(created.id, created.className);
    auto slotsMember = object.FindMember("slots");
    if (slotsMember == object.MemberEnd()) {
        return;
    }
    const rapidjson::Value& slots = slotsMember->value;
    if (!slots.IsObject()) {
        LOG_ERROR("%s: \"slots\" must be an object, not %s; its slots are not set up", where.c_str(),
                  Json::KindName(slots));
        return;
    }

    // The ghost's "Original" is connected before any other member is looked
    // at, wherever it stands: connecting it builds the copies whose exposed
    // slots the other members name.
    auto* ghost = dynamic_cast<Ghost*>(node.get());
    bool originalConnected = false;
    if (ghost) {
        auto original = slots.FindMember("Original");
        if (original != slots.MemberEnd() && original->value.IsObject()) {
            auto connect = original->value.FindMember("connect");
            if (connect != original->value.MemberEnd() && connect->value.IsInt()) {
                ConnectById(ghost->originalSlot, where + ", slot \"Original\"", connect->value.GetInt());
                originalConnected = true;
            }
        }
    }

    for (auto member = slots.MemberBegin(); member != slots.MemberEnd(); ++member) {
        std::string slotName(member->name.GetString(), member->name.GetStringLength());
        Slot* slot = node->FindSlot(slotName);
        if (!slot) {
            LOG_ERROR("No such slot: %s", slotName.c_str());
            continue;
        }
        const std::string slotWhere = where + ", slot \"" + slotName + "\"";
        const rapidjson::Value& entryValue = member->value;
        if (!entryValue.IsObject()) {
            LOG_ERROR("%s: the entry must be an object, not %s; it is skipped", slotWhere.c_str(),
                      Json::KindName(entryValue));
            continue;
        }
        JsonFields entry(entryValue, slotWhere);

        bool exposed = false;
        if (entry.Read("ghost", exposed, JsonFields::Need::Optional)) {
            slot->SetGhostExposed(exposed);
        }

        if (const rapidjson::Value* connect = entry.Find("connect")) {
            if (!connect->IsArray() && !connect->IsInt()) {
                LOG_ERROR("%s: \"connect\" must be an integer or an array of integers, not %s; the entry's "
                          "connections and default are skipped",
                          slotWhere.c_str(), Json::KindName(*connect));
                continue;
            }
            if (connect->IsArray() != slot->IsMulti()) {
                LOG_ERROR("Multi/single slot mismatch: %s", slotName.c_str());
                continue;
            }
            if (connect->IsArray()) {
                for (rapidjson::SizeType i = 0; i < connect->Size(); ++i) {
                    const rapidjson::Value& element = (*connect)[i];
                    if (!element.IsInt()) {
                        LOG_ERROR("%s: \"connect\"[%u] must be an integer, not %s; it is skipped",
                                  slotWhere.c_str(), i, Json::KindName(element));
                        continue;
                    }
                    ConnectById(*slot, slotWhere, element.GetInt());
                }
            } else if (!(originalConnected && slot == &ghost->originalSlot)) {
                ConnectById(*slot, slotWhere, connect->GetInt());
            }
        }

        ApplyDefault(*slot, entry);
    }
}

void JSONDeserializer::ConnectById(Slot& slot, const std::string& where, int32_t id) {
    auto found = idMap.find(id);
    if (found == idMap.end()) {
        LOG_ERROR("%s: no node has the id %d; the connection is skipped", where.c_str(), id);
        return;
    }
    std::shared_ptr<Node> target = found->second;
    if (slot.IsMulti()) {
        const auto& connections = slot.GetConnections();
        if (std::find(connections.begin(), connections.end(), target) != connections.end()) {
            LOG_WARNING("%s: node %d is already connected; the repeat is skipped", where.c_str(), id);
            return;
        }
    }
    if (!slot.AcceptsNode(target)) {
        LOG_WARNING("%s: the slot does not accept node %d (\"%s\"); the connection is skipped", where.c_str(),
                    id, ClassNameOf(*target));
        return;
    }
    if (ReachesUpstream(target, slot.GetOwner())) {
        LOG_ERROR("%s: connecting node %d (\"%s\") would close a cycle; the connection is refused",
                  where.c_str(), id, ClassNameOf(*target));
        return;
    }
    slot.Connect(target);
}

void JSONDeserializer::ApplyDefault(Slot& slot, const JsonFields& entry) {
    // A slot is a value slot of at most one of these types. Other slot types
    // (typed node slots, plain slots, texture value slots) read no "default",
    // whatever the entry holds.
    ApplyDefaultOf<float>(slot, entry);
    ApplyDefaultOf<std::string>(slot, entry);
    ApplyDefaultOf<Vec2>(slot, entry);
    ApplyDefaultOf<Vec3>(slot, entry);
    ApplyDefaultOf<Vec4>(slot, entry);
}
