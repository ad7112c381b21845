#include "graph/SlotName.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace {

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using Entry = std::pair<const std::string, size_t>;

struct Names {
    // Nodes may be made on any thread.
    std::mutex mutex;
    // Entries stay where they are while the map changes.
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> counts;
    // The entries found last, by the address of the text they were asked
    // for with. Slot names are mostly literals in the node classes, so a
    // node's slots ask with the same addresses as the last node of its class
    // did: one comparison instead of hashing the text. An entry is checked
    // against the text itself, so a reused address with other text misses;
    // an entry is dropped from here before it goes.
    struct Recent {
        const char* text = nullptr;
        Entry* entry = nullptr;
    };
    std::array<Recent, 64> recent{};

    Recent& RecentFor(const char* text) {
        const auto bits = reinterpret_cast<uintptr_t>(text);
        return recent[(bits ^ (bits >> 6) ^ (bits >> 12)) % recent.size()];
    }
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
    Names::Recent& recent = names.RecentFor(text.data());
    if (recent.entry && recent.text == text.data() && recent.entry->first == text) {
        entry = recent.entry;
    } else {
        auto found = names.counts.find(text);
        if (found == names.counts.end()) {
            found = names.counts.emplace(std::string(text), 0).first;
        }
        entry = &*found;
        recent = {text.data(), entry};
    }
    ++entry->second;
}

SlotName::~SlotName() {
    Names& names = AllNames();
    std::lock_guard lock(names.mutex);
    if (--entry->second == 0) {
        for (Names::Recent& recent : names.recent) {
            if (recent.entry == entry) {
                recent = {};
            }
        }
        names.counts.erase(names.counts.find(entry->first));
    }
}

size_t SlotName::Count() {
    Names& names = AllNames();
    std::lock_guard lock(names.mutex);
    return names.counts.size();
}
