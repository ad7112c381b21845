#pragma once

#include "graph/Node.h"
#include "graph/ValueSlot.h"
#include "shaders/StubMetadata.h"

#include <map>
#include <memory>
#include <string>

// The graph node of one shader stub. Its text comes through "Source"; every
// analysis turns each `:param` of the text into an input slot of its own, so
// values, textures and other stubs connect to parameters like to any input.
class StubNode : public Node {
public:
    StubNode();
    ~StubNode() override;

    // Takes the model's text (and name) and analyses it at once.
    void CopyFrom(const std::shared_ptr<Node>& model) override;
    void Operate() override;
    void HandleMessage(const NodeMessage& message) override;

    // The text slot. It is in none of the node's lists once a text has been
    // analysed, so reach it through here rather than by name.
    ValueSlot<std::string>& GetSourceSlot() { return source; }
    const std::string& GetSource() const { return source.GetValue(); }
    // Gives the stub its text and analyses it at once, so that its parameter
    // slots exist when this returns (what a document loader needs before it
    // connects them).
    void SetSource(const std::string& text);

    // Null until a text with a name has been analysed.
    const StubMetadata* GetMetadata() const { return metadata.get(); }

    // One entry per parameter of the metadata, in declaration order; the slot
    // is null for parameters of type void or of an unknown type.
    using ParamSlotMap = std::map<const StubParameter*, std::unique_ptr<Slot>>;
    const ParamSlotMap& GetParamSlots() const { return paramSlots; }
    Slot* GetParamSlot(const StubParameter& parameter) const;
    // The slot of the named parameter (the last of that name), or null.
    Slot* GetParamSlot(const std::string& name) const;

private:
    // Analyses the current text now, even while an unconnected buffer
    // parameter keeps the node from updating: the new text may be the one
    // that drops that parameter.
    void Reanalyse();

    ValueSlot<std::string> source;
    std::unique_ptr<StubMetadata> metadata;
    ParamSlotMap paramSlots;
    std::map<std::string, Slot*> paramSlotsByName;
};
