#pragma once

#include "document/DocumentLimits.h"
#include "document/GeneratedMemoryBudget.h"
#include "document/NodeFieldReaders.h"
#include "document/NodeIdMap.h"
#include "document/PayloadBudget.h"

#include <rapidjson/document.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Document;
class JsonFields;
class Node;
class NodeClass;
class Slot;

// Builds the node graph of one document text. Lives only while the document is
// loaded (see LoadDocument); when it goes, every node that nothing reachable
// from the root holds goes with it.
//
// Construction parses the text and runs two passes over "nodes", in array
// order: the first creates every node (class, "name", "position", and the
// members of its class through NodeFieldReaders), the second sets up each
// node's "slots" (ghost flags, connections by id, defaults of value slots).
// Since every node exists before the first connection, "connect" may name any
// node of the document.
//
// Malformed input is reported and never crashes. Text that is not JSON or
// longer than DocumentLimits::MaxDocumentBytes, a top level that is not an
// object with a "nodes" array, or nesting deeper than MaxNesting stops loading
// with no root. Everything below that skips only the
// faulty part: a node object without a valid "node" and "id" or with an unknown
// class is left out of both passes; a bad member, slot entry, or "connect" id
// is left out and the rest still loads. A connection that would close a cycle
// is refused, since change messages would travel round it forever. Embedded
// payloads share one budget for the whole load (see PayloadBudget); what the
// engine generates for the document's nodes shares another, for as long as
// the nodes live (see GeneratedMemoryBudget).
class JSONDeserializer {
public:
    static constexpr int MaxNesting = DocumentLimits::MaxNesting;

    explicit JSONDeserializer(const std::string& text, uint64_t payloadLimit = PayloadBudget::DefaultLimit,
                              uint64_t generatedLimit = GeneratedMemoryBudget::DefaultLimit);
    JSONDeserializer(const JSONDeserializer&) = delete;
    JSONDeserializer& operator=(const JSONDeserializer&) = delete;

    // The last "Document" node created, or null.
    std::shared_ptr<Document> GetDocument() const { return root; }
    // Calls visit(id, node) for every node the document's ids name now (the
    // last node of each id), reachable or not; before the loader goes, the
    // unreachable ones still live.
    template <typename Visit> void ForEachNode(Visit&& visit) const { idMap.ForEach(visit); }

private:
    // A node object (and one of its slots) as messages name it:
    // `Node 7 ("Clip")`, `Node 7 ("Clip"), slot "scene"`. The text is made
    // only when a message is written; the views point into the parsed text.
    struct Subject {
        int32_t id = 0;
        std::string_view className;
        std::string_view slot;

        std::string Describe() const;
    };
    // What the second pass needs of a node object the first pass accepted.
    struct CreatedNode {
        int32_t id;
        std::string_view className;
        // The object's "slots", or null when it has none.
        const rapidjson::Value* slots;
    };

    // Pass 1 for one element of "nodes"; empty when the element was skipped.
    std::optional<CreatedNode> CreateNode(const rapidjson::Value& object, size_t index);
    // Pass 2 for one element that pass 1 accepted.
    void ConnectSlots(const CreatedNode& created);

    // Connects the node with that id to slot after the checks the graph
    // itself does not make (unknown id, refusal, cycle), reporting each.
    void ConnectById(Slot& slot, const Subject& where, int32_t id);
    // Asks the processor to fetch the node with that id (if the value is an
    // id of the document) while earlier connections are made: the nodes a
    // wide multi slot connects were made long before and lie all over the
    // heap, and each connection starts by reading one.
    void Prefetch(const rapidjson::Value& id) const;
    static constexpr rapidjson::SizeType PrefetchAhead = 8;
    // Reads "default" (value, null when the entry has none) for value slots
    // of the document's five value types.
    static void ApplyDefault(Slot& slot, const JsonFields& entry, const rapidjson::Value* value);
    // DidYouMean for an unknown name among the names candidates() gives, up
    // to DocumentLimits::MaxNameHints names per document; after that an empty
    // text, without asking for the candidates.
    std::string NameHint(std::string_view name, const std::function<std::vector<std::string>()>& candidates);

    NodeIdMap idMap;
    // A class and its field reader, by its name in the text.
    struct ClassEntry {
        std::string_view name;
        const NodeClass* nodeClass = nullptr;
        NodeFieldReader reader = nullptr;
        bool used = false;
    };
    // The entry for the class name, looked up in the registries when the
    // name is not among the names met lately.
    const ClassEntry& FindClass(std::string_view name);
    // The names met lately, each in the place its text hashes to: a document
    // names a few dozen classes thousands of times over.
    std::array<ClassEntry, 64> classes{};
    std::shared_ptr<Document> root;
    // Field readers reach it through the JsonFields of their node object.
    PayloadBudget payloadBudget;
    int nameHintsGiven = 0;
};
