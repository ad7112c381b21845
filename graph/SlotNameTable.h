#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Slot;

// A node's slots by name. Most nodes have a handful of named slots: those are
// compared by name one after another, which beats hashing at that size and
// needs one small block per node. A node with many (a stub with dozens of
// parameters) also hashes them. Slots are compared through their own names,
// so a slot must leave the table (Node::ClearSlots) before it is destroyed,
// as it must leave the node's other slot lists.
class SlotNameTable {
public:
    // Enters slot under its name; a slot entered earlier under the same name
    // is replaced.
    void Insert(Slot* slot);
    // The slot entered under exactly that name, or null.
    Slot* Find(std::string_view name) const;
    void Clear();
    size_t Size() const { return slots.size(); }
    // One slot per name, in the order the names were first entered.
    const std::vector<Slot*>& Entries() const { return slots; }

private:
    // From this many names on the table keeps a hash index.
    static constexpr size_t HashFrom = 17;

    // Keys view the names of the slots in the table: a slot's name lives as
    // long as any slot of that name (see SlotName), and one of them is here.
    using Index = std::unordered_map<std::string_view, size_t>;

    // Where the slot of that name sits in slots, or slots.size().
    size_t PositionOf(std::string_view name) const;

    // One slot per name, in the order the names were first entered.
    std::vector<Slot*> slots;
    // Name -> position in slots, while the table is large.
    std::unique_ptr<Index> index;
};
