/*
 * Reads a document's text on its own into node objects keyed by id and a count of node objects per
 * class name. Name turns an id from a finding into the node's class and name, or just the id when
 * the table has no node for it.
 */
#include "programs/check/DocumentTable.h"

#include <rapidjson/document.h>

DocumentTable DocumentTable::Read(const std::string& text) {
    DocumentTable table;
    rapidjson::Document dom;
    dom.Parse(text.c_str(), text.size());
    // Any parse error or non-object top level yields an empty table, and no error is reported.
    if (dom.HasParseError() || !dom.IsObject()) {
        return table;
    }
    auto nodes = dom.FindMember("nodes");
    if (nodes == dom.MemberEnd() || !nodes->value.IsArray()) {
        return table;
    }
    for (const rapidjson::Value& object : nodes->value.GetArray()) {
        if (!object.IsObject()) {
            continue;
        }
        auto id = object.FindMember("id");
        auto nodeClass = object.FindMember("node");
        // rapidjson's IsInt holds only for integers within int's range, so only those ids are
        // read, even though byId keys are 64-bit.
        if (id == object.MemberEnd() || !id->value.IsInt() || nodeClass == object.MemberEnd() ||
            !nodeClass->value.IsString()) {
            continue;
        }
        FindingNode node;
        node.id = id->value.GetInt();
        node.className.assign(nodeClass->value.GetString(), nodeClass->value.GetStringLength());
        auto name = object.FindMember("name");
        if (name != object.MemberEnd() && name->value.IsString()) {
            node.name.assign(name->value.GetString(), name->value.GetStringLength());
        }
        // Counted for every accepted object, even when a later object repeats the id. With two
        // objects of id 5 and class "A", "A" counts 2, while byId keeps only the second object.
        ++table.classes[node.className];
        table.byId[node.id] = std::move(node);
    }
    return table;
}

FindingNode DocumentTable::Name(int64_t id) const {
    auto found = byId.find(id);
    if (found != byId.end()) {
        return found->second;
    }
    // For an unknown id, className and name stay empty.
    FindingNode node;
    node.id = id;
    return node;
}
