#include "document/NodeIdMap.h"

#include "graph/Node.h"

#include <algorithm>
#include <bit>

void NodeIdMap::Reserve(size_t expected) {
    const size_t wanted = std::bit_ceil(std::max<size_t>(expected * 2, 8));
    if (wanted > entries.size()) {
        Rehash(wanted);
    }
}

void NodeIdMap::Set(int32_t id, std::shared_ptr<Node> node, uint32_t index) {
    // The largest index marks a free entry; no "nodes" array comes near it.
    index = std::min(index, NoIndex - 1);
    if ((count + 1) * 2 > entries.size()) {
        Rehash(std::max<size_t>(entries.size() * 2, 8));
    }
    for (size_t i = BucketOf(id);; i = (i + 1) & (entries.size() - 1)) {
        Entry& entry = entries[i];
        if (!entry.Used()) {
            entry = Entry{id, index, std::move(node)};
            ++count;
            return;
        }
        if (entry.id == id) {
            repeatedId = true;
            entry.index = index;
            // Swapped out first and released last: the old node's destruction
            // may come back here only once the table is consistent.
            std::swap(entry.node, node);
            return;
        }
    }
}

const std::shared_ptr<Node>* NodeIdMap::Find(int32_t id) const {
    const Entry* entry = FindEntry(id);
    return entry ? &entry->node : nullptr;
}

uint32_t NodeIdMap::FindIndex(int32_t id) const {
    const Entry* entry = FindEntry(id);
    return entry ? entry->index : NoIndex;
}

const NodeIdMap::Entry* NodeIdMap::FindEntry(int32_t id) const {
    if (entries.empty()) {
        return nullptr;
    }
    for (size_t i = BucketOf(id);; i = (i + 1) & (entries.size() - 1)) {
        const Entry& entry = entries[i];
        if (!entry.Used()) {
            return nullptr;
        }
        if (entry.id == id) {
            return &entry;
        }
    }
}

size_t NodeIdMap::BucketOf(int32_t id) const {
    // Documents number their nodes mostly in runs of consecutive ids. Ids
    // that differ only in their low six bits keep their order in one stretch
    // of buckets, so both passes walk the table in order instead of missing
    // the cache once per node; the stretches themselves are scattered by
    // Fibonacci hashing, so no pattern of ids piles up in one place.
    const uint32_t bits = static_cast<uint32_t>(id);
    const uint64_t stretch = (static_cast<uint64_t>(bits >> 6) * 0x9E3779B97F4A7C15ull) >> 32;
    return static_cast<size_t>((stretch << 6) | (bits & 63)) & (entries.size() - 1);
}

void NodeIdMap::Rehash(size_t bucketCount) {
    std::vector<Entry> old = std::move(entries);
    entries.clear();
    entries.resize(bucketCount);
    count = 0;
    for (Entry& entry : old) {
        if (entry.Used()) {
            Set(entry.id, std::move(entry.node), entry.index);
        }
    }
}
