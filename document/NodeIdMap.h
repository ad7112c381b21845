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
    // Stores node under id; a node stored earlier under it is released.
    void Set(int32_t id, std::shared_ptr<Node> node);
    // The node stored under id, or null.
    const std::shared_ptr<Node>* Find(int32_t id) const;
    // Calls visit(id, node) for every stored node, in no particular order.
    template <typename Visit> void ForEach(Visit&& visit) const {
        for (const Entry& entry : entries) {
            if (entry.used && entry.node) {
                visit(entry.id, entry.node);
            }
        }
    }

private:
    struct Entry {
        int32_t id = 0;
        bool used = false;
        std::shared_ptr<Node> node;
    };

    size_t BucketOf(int32_t id) const;
    void Rehash(size_t bucketCount);

    // Empty, or a power of two in size and at most half full.
    std::vector<Entry> entries;
    size_t count = 0;
};
