/*
 * Holds a node's slots in entry order and finds them by scanning names until the table holds
 * HashFrom names; from then on a hash index from name to position is kept alongside.
 */
#include "graph/SlotNameTable.h"

#include "graph/Slot.h"

void SlotNameTable::Insert(Slot* slot) {
    const std::string& name = slot->GetName();
    const size_t position = PositionOf(name);
    // A name already present keeps its position; only the slot pointer changes, so the index needs
    // no update.
    if (position < slots.size()) {
        slots[position] = slot;
        return;
    }
    if (slots.capacity() == 0) {
        // Room for three costs no more than room for one.
        slots.reserve(3);
    }
    slots.push_back(slot);
    if (index) {
        index->emplace(name, position);
    } else if (slots.size() >= HashFrom) {
        index = std::make_unique<Index>();
        for (size_t i = 0; i < slots.size(); ++i) {
            index->emplace(slots[i]->GetName(), i);
        }
    }
}

Slot* SlotNameTable::Find(std::string_view name) const {
    const size_t position = PositionOf(name);
    return position < slots.size() ? slots[position] : nullptr;
}

void SlotNameTable::Clear() {
    slots.clear();
    index.reset();
}

size_t SlotNameTable::PositionOf(std::string_view name) const {
    if (index) {
        auto found = index->find(name);
        return found == index->end() ? slots.size() : found->second;
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->GetName() == name) {
            return i;
        }
    }
    return slots.size();
}
