#pragma once

#include "programs/check/Finding.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

// A document's node objects by id as its text lists them (the last object of
// an id wins, as in the loader), read apart from the loader so that nodes it
// refuses or drops can still be named; and the classes the document uses,
// which the report's summary counts.
struct DocumentTable {
    std::unordered_map<int64_t, FindingNode> byId;
    // "node" names with how many node objects use each.
    std::map<std::string, int> classes;

    // Empty for a text that is not a JSON object with a "nodes" array; node
    // objects without an integer "id" and a string "node" are left out.
    static DocumentTable Read(const std::string& text);

    // The node of that id as the table knows it; only the id when it does not.
    FindingNode Name(int64_t id) const;
};
