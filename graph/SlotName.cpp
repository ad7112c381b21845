#include "graph/SlotName.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace {

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct Names {
    // Nodes may be made on any thread.
    std::mutex mutex;
    // Entries stay where they are while the map changes.
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> counts;
};

Names& AllNames() {
    // Never destroyed: slots destroyed during static destruction still let go here.
    static Names* names = new Names();
    return *names;
}

} // namespace

SlotName::SlotName(std::string_view text) {
    Names& names = AllNames();
    std::lock_guard lock(names.mutex);
    auto found = names.counts.find(text);
    if (found == names.counts.end()) {
        found = names.counts.emplace(std::string(text), 0).first;
    }
    ++found->second;
    entry = &*found;
}

SlotName::~SlotName() {
    Names& names = AllNames();
    std::lock_guard lock(names.mutex);
    if (--entry->second == 0) {
        names.counts.erase(names.counts.find(entry->first));
    }
}

size_t SlotName::Count() {
    Names& names = AllNames();
    std::lock_guard lock(names.mutex);
    return names.counts.size();
}
