#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// A slot's name. Every node of a class has the same slot names, so the text
// of a name is kept once for all the slots that carry it, however many nodes
// a document holds, and goes when the last of them does. A slot keeps a
// pointer, where a string of its own would cost a string's size in every slot
// and a heap block for every long name.
class SlotName {
public:
    explicit SlotName(std::string_view text);
    ~SlotName();
    SlotName(const SlotName&) = delete;
    SlotName& operator=(const SlotName&) = delete;

    const std::string& Get() const { return entry->first; }

    // How many different names are held now, for every slot of the process.
    static size_t Count();

private:
    // The shared text and the number of slots that carry it.
    std::pair<const std::string, size_t>* entry;
};
