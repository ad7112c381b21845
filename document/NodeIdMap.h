#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Node;

// The loader's nodes by document id: an open-addressing hash table in one
// block, sized once for the whole "nodes" array, so storing a node allocates
// nothing and a lookup is a probe or two.
class NodeIdMap {
public:
    // Makes room for count ids without growing.
    void Reserve(size_t count);
    // Stores node under id, made from the element at index of "nodes"; a
    // node stored earlier under it is released.
    void Set(int32_t id, std::shared_ptr<Node> node, uint32_t index = 0);
    // The node stored under id, or null.
    const std::shared_ptr<Node>* Find(int32_t id) const;
    // The index Set was given with the node stored under id, or NoIndex.
    uint32_t FindIndex(int32_t id) const;
    // Whether some id was stored more than once.
    bool HadRepeatedId() const { return repeatedId; }

    static constexpr uint32_t NoIndex = UINT32_MAX;
    // Calls visit(id, node) for every stored node, in no particular order.
    template <typename Visit> void ForEach(Visit&& visit) const {
        for (const Entry& entry : entries) {
            if (entry.Used() && entry.node) {
                visit(entry.id, entry.node);
            }
        }
    }

private:
    struct Entry {
        int32_t id = 0;
        // NoIndex while the entry is free.
        uint32_t index = NoIndex;
        std::shared_ptr<Node> node;

        bool Used() const { return index != NoIndex; }
    };

    const Entry* FindEntry(int32_t id) const;
    size_t BucketOf(int32_t id) const;
    void Rehash(size_t bucketCount);

    // Empty, or a power of two in size and at most half full.
    std::vector<Entry> entries;
    size_t count = 0;
    bool repeatedId = false;
};
