/*
 * Keeps the entries in inline storage or a heap block that share one union, doubling the block
 * when full. From IndexFrom entries on, a hash index maps each slot to its position, so Remove
 * nulls out a hole and Compact later closes the holes and renumbers the positions. Front, Entries
 * and CopyTo skip or close holes so callers never see them; a slot added twice disables the index
 * for good, and the list returns to scanning a plain array.
 */
#include "graph/DependantList.h"

#include <algorithm>
#include <memory>

DependantList::~DependantList() {
    // heap is a union member, so it must be destroyed by hand, and only once it is the member in
    // use.
    if (OnHeap()) {
        std::destroy_at(&heap);
    }
}

void DependantList::Add(Slot* slot) {
    ++version;
    // A failed try_emplace means a duplicate; compacting first keeps the rule that a list without
    // a working index holds no holes.
    if (Indexed() && !index->positions.try_emplace(slot, count).second) {
        Compact();
        index->positions.clear();
        index->disabled = true;
    }
    if (count == capacity) {
        // Capacity goes 2, 4, 8 and on. The copy happens before construct_at because heap shares
        // storage with the inline entries it copies from.
        auto grown = std::make_unique_for_overwrite<Slot*[]>(static_cast<size_t>(capacity) * 2);
        std::copy(Data(), Data() + count, grown.get());
        if (OnHeap()) {
            heap = std::move(grown);
        } else {
            std::construct_at(&heap, std::move(grown));
        }
        capacity *= 2;
    }
    Data()[count++] = slot;
    // A disabled index is still non-null, so it is never rebuilt.
    if (!index && count >= IndexFrom) {
        BuildIndex();
    }
}

void DependantList::Remove(const Slot* slot) {
    Slot** data = Data();
    if (!Indexed()) {
        Slot** end = std::remove(data, data + count, slot);
        if (end != data + count) {
            count = static_cast<uint32_t>(end - data);
            ++version;
        }
        return;
    }
    auto found = index->positions.find(slot);
    if (found == index->positions.end()) {
        return;
    }
    // Leaving a hole instead of shifting keeps the positions recorded for later entries valid.
    data[found->second] = nullptr;
    index->positions.erase(found);
    ++index->holes;
    ++version;
    // With no live entries left, the list becomes an empty plain array again, and it is indexed
    // anew once it reaches IndexFrom.
    if (index->positions.empty()) {
        count = 0;
        index.reset();
    } else if (index->holes > index->positions.size()) {
        // Closing the holes costs the live entries once, after at least as
        // many removals: constant per removal.
        Compact();
    }
}

bool DependantList::Contains(const Slot* slot) const {
    if (Indexed()) {
        return index->positions.count(slot) != 0;
    }
    Slot** data = Data();
    return std::find(data, data + count, slot) != data + count;
}

Slot* DependantList::Front() const {
    Slot** data = Data();
    if (!index) {
        return data[0];
    }
    // Skips leading holes and remembers how far it got in head, so later calls do not scan them
    // again.
    while (!data[index->head]) {
        ++index->head;
    }
    return data[index->head];
}

std::span<Slot* const> DependantList::Entries() const {
    if (index && index->holes != 0) {
        // Compacting inside a const reader is why count, the entries and index are mutable.
        Compact();
    }
    return {Data(), count};
}

void DependantList::CopyTo(Slot** out) const {
    Slot** data = Data();
    if (!index || index->holes == 0) {
        std::copy(data, data + count, out);
        return;
    }
    for (size_t i = index->head; i < count; ++i) {
        if (data[i]) {
            *out++ = data[i];
        }
    }
}

void DependantList::BuildIndex() {
    index = std::make_unique<Index>();
    index->positions.reserve(count * 2);
    Slot** data = Data();
    for (size_t i = 0; i < count; ++i) {
        if (!index->positions.try_emplace(data[i], i).second) {
            index->positions.clear();
            index->disabled = true;
            return;
        }
    }
}

void DependantList::Compact() const {
    Slot** data = Data();
    // std::remove keeps the live entries in their order.
    count = static_cast<uint32_t>(std::remove(data, data + count, nullptr) - data);
    index->holes = 0;
    index->head = 0;
    if (!index->disabled) {
        for (size_t i = 0; i < count; ++i) {
            index->positions[data[i]] = i;
        }
    }
}
