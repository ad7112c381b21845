#pragma once

#include "math/Vector.h"

#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// lumo-check --classes: every node class a document can name, with its slots,
// read from the node class registry at run time (one node of each class is
// made and its slots are walked), so the table always matches the program.

// A default a document can write for a value slot.
using SlotDefault = std::variant<float, Vec2, Vec3, Vec4, std::string>;

struct ClassSlotRow {
    std::string name;
    // "float", "vec2", "vec3", "vec4", "matrix", "string" or "texture" for a
    // value slot; "node" for a slot that takes nodes of the classes in accepts.
    std::string kind;
    bool multi = false;
    // Whether a document's "ghost": true on this slot makes it a ghost's own
    // (only input slots are copied into ghosts).
    bool ghost = false;
    // The value the slot reads with nothing connected, for the kinds whose
    // default a document can write (float, vectors, string).
    std::optional<SlotDefault> defaultValue;
    // The registered classes whose nodes the slot takes, sorted. A ghost is
    // taken where the node it copies would be.
    std::vector<std::string> accepts;
    // What the slot means to an author (Node::SlotMeaning); empty when its
    // declaration gives none.
    std::string meaning;
};

struct ClassRow {
    std::string name;
    std::vector<ClassSlotRow> slots; // in the node's own order
    // The members of a node object of the class that are not slots (a
    // constant's "value", a stub's "source", the payloads), as the document
    // loader's field reader for the class registered them; empty for most.
    std::vector<std::string> members;
};

// A value kind and the registered classes whose nodes make values of it
// (what a stub parameter of that kind takes, besides other stubs).
struct ValueKindRow {
    std::string kind;
    std::vector<std::string> classes; // sorted
};

struct ClassTable {
    std::vector<ClassRow> classes;
    std::vector<ValueKindRow> kinds; // float, vec2, vec3, vec4, matrix, string, texture
};

// Every registered class, sorted by name, then "ghost". Needs no GL context.
// Classes that take slots from the engine's stubs (the "Solid Material")
// list those only while TheShaderLibrary holds them.
ClassTable ReadClassTable();

// A line per class, one for its members when it has any, and one per slot:
// name, kind, single or multi, default, whether a ghost can expose it; then a
// line per value kind.
void WriteClassTableText(const ClassTable& table, FILE* out);
// {"classes": [{"name", "slots": [{"name", "kind", "multi", "default",
// "accepts", "ghost", "meaning"}], "members": [names]}], "kinds": {"float":
// [classes], ...}}: defaults as
// numbers, {"x", "y", "z", "w"} objects and strings, as documents write them,
// and null where a document can write none.
void WriteClassTableJson(const ClassTable& table, FILE* out);

// Whether the command line asks for the table ("--classes" anywhere in it).
bool WantsClassTable(int argc, char** argv);
// "lumo-check [folder] --classes [--json]": the table of the classes, with the
// slots of the engine stubs under folder/engine/main/ (the working folder
// when none is given), which an engine session loads without a GL context.
// Returns 0, or 2 for a bad command line.
int RunClassTable(int argc, char** argv);
