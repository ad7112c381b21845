#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

class Slot;

// The slots that use a node, in the order they connected (a slot once per
// connection). Most nodes have one or two, kept inside the list without an
// allocation. A time source may feed thousands of operators, and every change
// it sends checks each of them again: so a long list also keeps an index from
// slot to position, making membership one lookup and a removal a hole that a
// later compaction closes, instead of a scan and a shift of everything
// behind it. Holes never show outside.
class DependantList {
public:
    DependantList() {}
    ~DependantList();
    DependantList(const DependantList&) = delete;
    DependantList& operator=(const DependantList&) = delete;

    void Add(Slot* slot);
    // Removes every entry equal to slot, keeping the order of the rest.
    void Remove(const Slot* slot);
    bool Contains(const Slot* slot) const;

    size_t Size() const { return count - (index ? index->holes : 0); }
    bool Empty() const { return Size() == 0; }
    // The first entry; the list must not be empty.
    Slot* Front() const;
    // The entries in order, without holes; valid until the list changes.
    std::span<Slot* const> Entries() const;
    // Writes the Size() entries in order to out.
    void CopyTo(Slot** out) const;
    // Changes with every Add and Remove: a walk over a copy that finds it
    // unchanged knows every entry of the copy is still listed.
    uint64_t Version() const { return version; }

private:
    // Entries held without an allocation.
    static constexpr size_t InlineCapacity = 2;
    // From this many entries on a list keeps its index.
    static constexpr size_t IndexFrom = 32;

    struct Index {
        // Slot -> its position in the entries.
        std::unordered_map<const Slot*, size_t> positions;
        size_t holes = 0;
        // Entries before this one are holes.
        size_t head = 0;
        // A list that once held a slot twice cannot be indexed by position
        // and stays a plain array. The graph never lists a slot twice; this
        // only keeps the list right if that were broken.
        bool disabled = false;
    };

    bool OnHeap() const { return capacity > InlineCapacity; }
    Slot** Data() const { return OnHeap() ? heap.get() : inlineEntries; }
    bool Indexed() const { return index && !index->disabled; }
    void BuildIndex();
    // Drops the holes (null entries); only while indexed.
    void Compact() const;

    // The first count entries of Data() are the list, holes (null) included;
    // holes appear only while indexed.
    // The entries: inline while they fit, then in a block of capacity
    // entries. The two share their place; the inline ones are the ones in
    // use until the first growth makes the block.
    union {
        mutable Slot* inlineEntries[InlineCapacity] = {};
        mutable std::unique_ptr<Slot*[]> heap;
    };
    mutable uint32_t count = 0;
    uint32_t capacity = InlineCapacity;
    uint64_t version = 0;
    mutable std::unique_ptr<Index> index;
};
