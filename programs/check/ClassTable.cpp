/*
 * Builds the table that "lumo-check --classes" prints. ReadClassTable makes one node of each
 * registered class, plus a ghost, and walks each node's named slots into rows: kind, single or
 * multi, ghost exposure, a writable default, meaning, and the classes the slot accepts. It also
 * tests every prototype against each value node type to list which classes make values of each
 * kind. WriteClassTableText and WriteClassTableJson render the same table, and both format numbers
 * through TableNumber. RunClassTable parses the command line and loads the engine stubs in an
 * EngineSession without a GL context, sending non-Info log records to standard error. It reads the
 * table while that session is still alive.
 */
#include "programs/check/ClassTable.h"

#include "programs/check/ReportText.h"

#include "document/NodeFieldReaders.h"
#include "graph/Ghost.h"
#include "graph/Node.h"
#include "graph/NodeRegistry.h"
#include "graph/Slot.h"
#include "graph/ValueSlot.h"
#include "math/Matrix.h"
#include "session/EngineSession.h"
#include "system/Logger.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <typeindex>

namespace {

// The kind of a value slot's values; null for a type no kind names.
const char* ValueKindName(const std::type_info& type) {
    // Built once on first call. typeid keys match only these exact types, so any other value type
    // gets null, and ReadClassRow then labels the slot "node".
    static const std::map<std::type_index, const char*> kinds = {
        {typeid(float), "float"},        {typeid(Vec2), "vec2"},     {typeid(Vec3), "vec3"},
        {typeid(Vec4), "vec4"},          {typeid(Matrix), "matrix"}, {typeid(std::string), "string"},
        {typeid(TexturePtr), "texture"},
    };
    auto found = kinds.find(type);
    return found == kinds.end() ? nullptr : found->second;
}

// Called only after the slot's ValueType matched typeid(T), which is what makes the cast to
// ValueSlot<T> hold.
template <typename T> std::optional<SlotDefault> DefaultOf(Slot& slot) {
    return SlotDefault(static_cast<ValueSlot<T>&>(slot).DefaultValue());
}

// The default a document could write in place of the slot's own, for the
// value types a document writes.
std::optional<SlotDefault> TableDefault(Slot& slot) {
    // A slot with no value type takes nodes, and a document writes no default for it.
    const std::type_info* type = slot.ValueType();
    if (!type) {
        return std::nullopt;
    }
    if (*type == typeid(float)) {
        return DefaultOf<float>(slot);
    }
    if (*type == typeid(Vec2)) {
        return DefaultOf<Vec2>(slot);
    }
    if (*type == typeid(Vec3)) {
        return DefaultOf<Vec3>(slot);
    }
    if (*type == typeid(Vec4)) {
        return DefaultOf<Vec4>(slot);
    }
    if (*type == typeid(std::string)) {
        return DefaultOf<std::string>(slot);
    }
    // Matrix and texture slots have a kind but no default a document can write, so they end here
    // with every other type.
    return std::nullopt;
}

// One freshly made node of a registered class, under the name it is registered by. Every row's
// accepts list and every kind's class list is tested against the same set of prototypes.
struct Prototype {
    std::string name;
    std::shared_ptr<Node> node;
};

// The test is on the node that Resolve returns, not on the prototype itself. Classes are listed in
// the order of the prototypes, which is the registry's ClassNames order.
template <typename T> ValueKindRow ReadValueKind(const char* kind, const std::vector<Prototype>& prototypes) {
    ValueKindRow row{kind, {}};
    for (const Prototype& prototype : prototypes) {
        std::shared_ptr<Node> resolved = prototype.node->Resolve();
        if (dynamic_cast<ValueNode<T>*>(resolved.get())) {
            row.classes.push_back(prototype.name);
        }
    }
    return row;
}

// Slots keep GetNamedSlots order. A slot counts as ghost-exposable only when the same Slot pointer
// is among the node's inputs. A slot's accepts list is built by offering it each prototype through
// AcceptsNode.
ClassRow ReadClassRow(const std::string& name, const Node& node, const std::vector<Prototype>& prototypes) {
    ClassRow row;
    row.name = name;
    const std::vector<Slot*>& inputs = node.GetInputs();
    for (Slot* slot : node.GetNamedSlots()) {
        ClassSlotRow slotRow;
        slotRow.name = slot->GetName();
        const char* valueKind = slot->ValueType() ? ValueKindName(*slot->ValueType()) : nullptr;
        slotRow.kind = valueKind ? valueKind : "node";
        slotRow.multi = slot->IsMulti();
        slotRow.ghost = std::find(inputs.begin(), inputs.end(), slot) != inputs.end();
        slotRow.defaultValue = TableDefault(*slot);
        slotRow.meaning = node.SlotMeaning(*slot);
        for (const Prototype& prototype : prototypes) {
            if (slot->AcceptsNode(prototype.node)) {
                slotRow.accepts.push_back(prototype.name);
            }
        }
        row.slots.push_back(std::move(slotRow));
    }
    row.members = NodeFieldReaders::Instance().Members(name);
    return row;
}

// The shortest text that reads back as the same float ("0.35", not
// "0.349999994"), as a JSON number; "null" for a value JSON cannot write.
std::string TableNumber(float value) {
    // NaN and infinities print as "null", which TableRawNumber then writes as a JSON null rather
    // than a number.
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[32];
    // Whole values below 1e9 print without a fraction (3.0f becomes "3"). Larger ones, such as
    // 1e10f, go through the %g loop and come out as "1e+10".
    if (value == std::trunc(value) && std::fabs(value) < 1e9f) {
        std::snprintf(text, sizeof(text), "%.0f", static_cast<double>(value));
        return text;
    }
    // Tries 1 to 9 significant digits and keeps the first that reads back as the same float. For
    // 0.35f, "0.3" fails and "0.35" matches. Nine digits always round-trip a float, so the loop
    // never ends without a match.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

// Default text for the plain-text table: vectors as parenthesised lists, strings in double quotes
// as they stand. The caller passes the result through TerminalText.
std::string TableDefaultText(const SlotDefault& value) {
    struct Describe {
        std::string operator()(float number) const { return TableNumber(number); }
        std::string operator()(const Vec2& v) const {
            return "(" + TableNumber(v.x) + ", " + TableNumber(v.y) + ")";
        }
        std::string operator()(const Vec3& v) const {
            return "(" + TableNumber(v.x) + ", " + TableNumber(v.y) + ", " + TableNumber(v.z) + ")";
        }
        std::string operator()(const Vec4& v) const {
            return "(" + TableNumber(v.x) + ", " + TableNumber(v.y) + ", " + TableNumber(v.z) + ", " +
                   TableNumber(v.w) + ")";
        }
        std::string operator()(const std::string& text) const { return "\"" + text + "\""; }
    };
    return std::visit(Describe{}, value);
}

using TableWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Slot names come from the stubs' parameters, and stub files may hold any byte.
void TableString(TableWriter& writer, const std::string& text) {
    const std::string valid = ValidUtf8(text);
    writer.String(valid.c_str(), static_cast<rapidjson::SizeType>(valid.size()));
}

void TableNames(TableWriter& writer, const std::vector<std::string>& names) {
    writer.StartArray();
    for (const std::string& name : names) {
        TableString(writer, name);
    }
    writer.EndArray();
}

void TableRawNumber(TableWriter& writer, float value) {
    const std::string text = TableNumber(value);
    writer.RawValue(text.c_str(), text.size(),
                    text == "null" ? rapidjson::kNullType : rapidjson::kNumberType);
}

// Writes a vector default as an object with one key per component, in the order given.
void TableVector(TableWriter& writer, std::initializer_list<std::pair<const char*, float>> fields) {
    writer.StartObject();
    for (const auto& [key, value] : fields) {
        writer.Key(key);
        TableRawNumber(writer, value);
    }
    writer.EndObject();
}

void TableDefaultJson(TableWriter& writer, const SlotDefault& value) {
    struct Write {
        TableWriter& writer;
        void operator()(float number) const { TableRawNumber(writer, number); }
        void operator()(const Vec2& v) const { TableVector(writer, {{"x", v.x}, {"y", v.y}}); }
        void operator()(const Vec3& v) const { TableVector(writer, {{"x", v.x}, {"y", v.y}, {"z", v.z}}); }
        void operator()(const Vec4& v) const {
            TableVector(writer, {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}});
        }
        void operator()(const std::string& text) const { TableString(writer, text); }
    };
    std::visit(Write{writer}, value);
}

// Warnings and errors met while the table is read (a missing stub folder)
// go to standard error; the table itself goes to standard output.
void TableLogSink(void*, const LogRecord& record) {
    if (record.level != LogLevel::Info) {
        std::fprintf(stderr, "lumo-check: %s\n", TerminalText(LogTextToUtf8(record.text)).c_str());
    }
}

} // namespace

ClassTable ReadClassTable() {
    std::vector<Prototype> prototypes;
    const NodeRegistry& registry = NodeRegistry::Instance();
    for (const std::string& name : registry.ClassNames()) {
        // All prototypes are made before any row is read, because each row's accepts lists are
        // tested against every prototype.
        prototypes.push_back({name, registry.FindByName(name)->Create()});
    }
    ClassTable table;
    for (const Prototype& prototype : prototypes) {
        table.classes.push_back(ReadClassRow(prototype.name, *prototype.node, prototypes));
    }
    // The ghost is not a registered class. Its row is appended last, and since it is not among the
    // prototypes, it appears in no accepts list or kind list.
    const std::shared_ptr<Ghost> ghost = std::make_shared<Ghost>();
    table.classes.push_back(ReadClassRow("ghost", *ghost, prototypes));
    table.kinds = {
        ReadValueKind<float>("float", prototypes),       ReadValueKind<Vec2>("vec2", prototypes),
        ReadValueKind<Vec3>("vec3", prototypes),         ReadValueKind<Vec4>("vec4", prototypes),
        ReadValueKind<Matrix>("matrix", prototypes),     ReadValueKind<std::string>("string", prototypes),
        ReadValueKind<TexturePtr>("texture", prototypes)};
    return table;
}

void WriteClassTableText(const ClassTable& table, FILE* out) {
    // Counts the ghost row too, which the "any node" test below relies on.
    const size_t classCount = table.classes.size();
    for (const ClassRow& row : table.classes) {
        std::fprintf(out, "\"%s\"%s\n", TerminalText(row.name).c_str(),
                     row.slots.empty() ? ": no slots" : "");
        if (!row.members.empty()) {
            std::string members;
            for (const std::string& member : row.members) {
                members += (members.empty() ? "\"" : ", \"") + member + "\"";
            }
            std::fprintf(out, "  members besides the slots: %s\n", TerminalText(members).c_str());
        }
        for (const ClassSlotRow& slot : row.slots) {
            std::string kind = slot.kind;
            if (kind == "node") {
                // Every class but the ghost itself: the slot takes any node.
                if (slot.accepts.size() + 1 >= classCount) {
                    kind = "any node";
                } else {
                    kind.clear();
                    for (const std::string& accepted : slot.accepts) {
                        kind += (kind.empty() ? "\"" : " or \"") + accepted + "\"";
                    }
                    // A node slot whose accepts list is empty takes none of the prototypes.
                    if (kind.empty()) {
                        kind = "no registered class";
                    }
                }
            }
            // Each TerminalText temporary lives until the end of the fprintf call, so its c_str()
            // stays valid while printing.
            std::fprintf(out, "  \"%s\": %s, %s, %s, %s\n", TerminalText(slot.name).c_str(),
                         TerminalText(kind).c_str(), slot.multi ? "multi" : "single",
                         slot.defaultValue
                             ? TerminalText("default " + TableDefaultText(*slot.defaultValue)).c_str()
                             : "no default",
                         slot.ghost ? "ghost can expose" : "ghost cannot expose");
        }
    }
    // Kind names are the fixed names set in ReadClassTable, so only the joined class names go
    // through TerminalText.
    for (const ValueKindRow& kind : table.kinds) {
        std::string classes;
        for (const std::string& name : kind.classes) {
            classes += (classes.empty() ? "\"" : ", \"") + name + "\"";
        }
        std::fprintf(out, "%s values come from: %s\n", kind.kind.c_str(),
                     classes.empty() ? "no class" : TerminalText(classes).c_str());
    }
}

void WriteClassTableJson(const ClassTable& table, FILE* out) {
    rapidjson::StringBuffer buffer;
    TableWriter writer(buffer);
    writer.SetIndent(' ', 2);
    // Keeps each accepts, members and kind class array on one line, while objects still indent.
    writer.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    writer.StartObject();
    writer.Key("classes");
    writer.StartArray();
    for (const ClassRow& row : table.classes) {
        writer.StartObject();
        writer.Key("name");
        TableString(writer, row.name);
        writer.Key("slots");
        writer.StartArray();
        for (const ClassSlotRow& slot : row.slots) {
            writer.StartObject();
            writer.Key("name");
            TableString(writer, slot.name);
            writer.Key("kind");
            TableString(writer, slot.kind);
            writer.Key("multi");
            writer.Bool(slot.multi);
            // The key is always written; it is null for node, matrix and texture slots, which have
            // no writable default.
            writer.Key("default");
            if (slot.defaultValue) {
                TableDefaultJson(writer, *slot.defaultValue);
            } else {
                writer.Null();
            }
            writer.Key("accepts");
            TableNames(writer, slot.accepts);
            writer.Key("ghost");
            writer.Bool(slot.ghost);
            writer.Key("meaning");
            TableString(writer, slot.meaning);
            writer.EndObject();
        }
        writer.EndArray();
        writer.Key("members");
        TableNames(writer, row.members);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("kinds");
    writer.StartObject();
    for (const ValueKindRow& kind : table.kinds) {
        // Kinds form an object keyed by kind name, in the table's order, not an array.
        writer.Key(kind.kind.c_str(), static_cast<rapidjson::SizeType>(kind.kind.size()));
        TableNames(writer, kind.classes);
    }
    writer.EndObject();
    writer.EndObject();
    // The whole document is built in memory and printed once, followed by a newline.
    std::fprintf(out, "%s\n", buffer.GetString());
}

bool WantsClassTable(int argc, char** argv) {
    // Starts at 1 to skip the program name. The flag counts wherever it appears, before or after
    // the folder.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--classes") == 0) {
            return true;
        }
    }
    return false;
}

int RunClassTable(int argc, char** argv) {
    std::string folder = ".";
    bool json = false;
    bool folderGiven = false;
    // The first argument not starting with "--" is the folder. A second such argument, or any
    // other "--" option such as "--frames", prints the usage and returns 2. For example,
    // "lumo-check a b --classes" returns 2.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--json") {
            json = true;
        } else if (argument == "--classes") {
        } else if (!argument.starts_with("--") && !folderGiven) {
            folder = argument;
            folderGiven = true;
        } else {
            std::fprintf(stderr, "usage: lumo-check [folder] --classes [--json]\n");
            return 2;
        }
    }
    // No GL context: stubs are text, and a node made without a graphics
    // device makes no GPU object (a pass makes its uniform buffer when it
    // first builds; a fluid says it has no textures, which the table does
    // not need, so what the nodes log is not shown). The session's library
    // goes before the table is written.
    ClassTable table;
    {
        EngineSession session;
        // The sink is added only for stub loading and removed before ReadClassTable, so warnings
        // from making the prototypes are not printed.
        const LogSink sink{nullptr, &TableLogSink};
        Logger::Instance().AddSink(sink);
        session.LoadStubsWithoutContext(folder);
        Logger::Instance().RemoveSink(sink);
        // Runs inside the block while the session still holds the loaded stubs. That is the only
        // window in which classes taking stub slots list them.
        table = ReadClassTable();
    }
    if (json) {
        WriteClassTableJson(table, stdout);
    } else {
        WriteClassTableText(table, stdout);
    }
    // Returns 0 for any accepted command line, even when stub loading logged errors; those errors
    // reach only standard error.
    return 0;
}
