#pragma once

#include "system/Log.h"

#include <string_view>

// One {name, value} pair of a constant enumeration table. A table is an array
// of these ended by {"", -1}.
template <typename T> struct EnumEntry {
    const T* name;
    int value;
};

// Lookups in both directions over such a table.
template <typename T> struct EnumMapper {
    static bool IsEnd(const EnumEntry<T>& entry) { return entry.name[0] == T(0); }

    // The name of the first pair with the value, or null (logged) when the
    // table has none.
    static const T* GetStringFromEnum(const EnumEntry<T>* table, int value) {
        for (const EnumEntry<T>* entry = table; !IsEnd(*entry); ++entry) {
            if (entry->value == value) {
                return entry->name;
            }
        }
        LUMO_LOG_WIDE(LogLevel::Error, L"GetStringFromEnum: Unknown enum: %d.", value);
        return nullptr;
    }

    // The value of the first pair whose name has the same length and bytes
    // (so case matters), or -1. The name need not be zero-terminated. Logs
    // nothing: callers say what was being looked up.
    static int GetEnumFromString(const EnumEntry<T>* table, std::basic_string_view<T> name) {
        for (const EnumEntry<T>* entry = table; !IsEnd(*entry); ++entry) {
            if (std::basic_string_view<T>(entry->name) == name) {
                return entry->value;
            }
        }
        return -1;
    }
};
