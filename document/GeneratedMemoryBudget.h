#pragma once

#include "document/DocumentLimits.h"

#include <cstdint>
#include <memory>

// What the nodes of one document may hold in memory the engine makes for them
// (generated meshes, fluid textures), all together. A few kilobytes of
// document can name dozens of nodes that each take hundreds of megabytes; the
// node that would go over the budget is refused and the ones before it keep
// theirs. Shared by the nodes that charge it, so it lives as long as any does.
//
// The loader makes one per document and holds it current (Scope) while it
// creates the document's nodes, which take it at construction
// (GeneratedMemoryShare). Nodes made outside a load share one process-wide
// budget of the default size.
class GeneratedMemoryBudget {
public:
    static constexpr uint64_t DefaultLimit = DocumentLimits::MaxGeneratedBytes;

    explicit GeneratedMemoryBudget(uint64_t limit = DefaultLimit) : limit(limit) {}
    GeneratedMemoryBudget(const GeneratedMemoryBudget&) = delete;
    GeneratedMemoryBudget& operator=(const GeneratedMemoryBudget&) = delete;

    uint64_t Used() const { return used; }
    uint64_t Limit() const { return limit; }

    // The budget of the document being loaded on this thread, or the
    // process-wide one outside a load.
    static std::shared_ptr<GeneratedMemoryBudget> Current();

    // Makes budget current on this thread for the scope's lifetime.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<GeneratedMemoryBudget> budget);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<GeneratedMemoryBudget> previous;
    };

private:
    friend class GeneratedMemoryShare;

    uint64_t limit;
    uint64_t used = 0;
};

// One node's part of its document's budget: the bytes its generated memory
// takes now. Taken from the current budget at construction, given back when
// the node goes.
class GeneratedMemoryShare {
public:
    GeneratedMemoryShare() : budget(GeneratedMemoryBudget::Current()) {}
    ~GeneratedMemoryShare() { Set(0); }
    GeneratedMemoryShare(const GeneratedMemoryShare&) = delete;
    GeneratedMemoryShare& operator=(const GeneratedMemoryShare&) = delete;

    // Makes the share bytes: true when they fit beside what the other nodes
    // of the document hold. Otherwise the share becomes 0 (the node must then
    // give up what it held) and false. Check before allocating.
    bool Set(uint64_t bytes);
    uint64_t Bytes() const { return bytes; }
    // What the other nodes of the document hold, for messages.
    uint64_t UsedByOthers() const { return budget->used - bytes; }
    uint64_t Limit() const { return budget->limit; }

private:
    std::shared_ptr<GeneratedMemoryBudget> budget;
    uint64_t bytes = 0;
};
