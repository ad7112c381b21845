// lumo-check --classes, in process: the table read from the registry.

#include "programs/check/ClassTable.h"
#include "document/NodeFieldReaders.h"
#include "graph/NodeRegistry.h"
#include "support/WrittenText.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Scans every class row with that name and each of its slots; returns a pointer into table, valid
// only while table lives, or nullptr when the class or slot is missing, which each caller checks
// with ASSERT_NE.
const ClassSlotRow* FindRow(const ClassTable& table, const std::string& className, const std::string& slot) {
    for (const ClassRow& row : table.classes) {
        if (row.name != className) {
            continue;
        }
        for (const ClassSlotRow& slotRow : row.slots) {
            if (slotRow.name == slot) {
                return &slotRow;
            }
        }
    }
    return nullptr;
}

} // namespace

TEST(ClassTable, RowsSayKindMultiplicityDefaultAndWhatASlotTakes) {
    // ReadClassTable takes no folder and reads the registry in this process, so these checks need
    // no built lumo-check.
    const ClassTable table = ReadClassTable();

    const ClassSlotRow* length = FindRow(table, "Clip", "Clip Length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->kind, "float");
    EXPECT_FALSE(length->multi);
    EXPECT_TRUE(length->ghost);
    ASSERT_TRUE(length->defaultValue);
    // std::get throws if the default holds another type, so a wrong kind fails the test just as a
    // wrong value does.
    EXPECT_EQ(std::get<float>(*length->defaultValue), 0.0f);
    const ClassSlotRow* fake = FindRow(table, "Clip", "Fake start time");
    ASSERT_NE(fake, nullptr);
    // Fake start time defaults to -1 while Clip Length defaults to 0, so each row keeps its own
    // slot's default, not one per kind.
    EXPECT_EQ(std::get<float>(*fake->defaultValue), -1.0f);

    const ClassSlotRow* clips = FindRow(table, "Movie", "clips");
    ASSERT_NE(clips, nullptr);
    EXPECT_EQ(clips->kind, "node");
    EXPECT_TRUE(clips->multi);
    // A node slot carries no default, so defaultValue is empty.
    EXPECT_FALSE(clips->defaultValue);
    EXPECT_EQ(clips->accepts, std::vector<std::string>{"Clip"});

    // The document's movie slot names its class by the registered name.
    const ClassSlotRow* movie = FindRow(table, "Document", "movie");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->kind, "node");
    EXPECT_FALSE(movie->multi);
    EXPECT_EQ(movie->accepts, std::vector<std::string>{"Movie"});

    // A solid material stands for a material wherever one is taken.
    const ClassSlotRow* material = FindRow(table, "Drawable", "Material");
    ASSERT_NE(material, nullptr);
    // Order is part of the check: Material comes before Solid Material.
    EXPECT_EQ(material->accepts, (std::vector<std::string>{"Material", "Solid Material"}));

    const ClassSlotRow* shadowSize = FindRow(table, "Scene", "Shadow map size");
    ASSERT_NE(shadowSize, nullptr);
    EXPECT_EQ(shadowSize->kind, "vec3");
    // Only x and z are compared; y is left unchecked.
    const Vec3 size = std::get<Vec3>(*shadowSize->defaultValue);
    EXPECT_EQ(size.x, 30.0f);
    EXPECT_EQ(size.z, 50.0f);

    // Not an input: a ghost does not copy it, so a document cannot expose it.
    const ClassSlotRow* file = FindRow(table, "Texture file", "FileName");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->kind, "string");
    EXPECT_FALSE(file->ghost);
    EXPECT_EQ(std::get<std::string>(*file->defaultValue), "");

    const ClassSlotRow* original = FindRow(table, "ghost", "Original");
    ASSERT_NE(original, nullptr);
    // Original accepts as many classes as the registry holds, which the text form writes as "any
    // node".
    EXPECT_EQ(original->accepts.size(), NodeRegistry::Instance().Size());
}

TEST(ClassTable, TheTextHasALinePerSlot) {
    // Each expected line carries its indent and final line feed, so a slot line must match as a
    // whole line, not only as part of a longer one.
    const std::string text = WrittenText([](FILE* out) { WriteClassTableText(ReadClassTable(), out); });
    for (const char* line :
         {"\"Clip\"\n", "  \"Clip Length\": float, single, default 0, ghost can expose\n",
          "  \"clips\": \"Clip\", multi, no default, ghost can expose\n",
          "  \"Target\": vec3, single, default (0, 0, 0), ghost can expose\n",
          "  \"Far Z\": float, single, default 200, ghost can expose\n",
          "  \"Material\": \"Material\" or \"Solid Material\", single, no default, ghost can expose\n",
          "  \"Original\": any node, single, no default, ghost cannot expose\n", "\"Float\": no slots\n",
          "vec3 values come from: \"Floats To Vec3\", \"Vec3\"\n"}) {
        // Lines are looked for anywhere in the text, so the order of classes is not checked.
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST(ClassTable, TheJsonListsEveryRegisteredClassWithDefaultsAsDocumentsWriteThem) {
    const std::string text = WrittenText([](FILE* out) { WriteClassTableJson(ReadClassTable(), out); });
    rapidjson::Document json;
    json.Parse(text.c_str());
    ASSERT_FALSE(json.HasParseError()) << text;
    std::set<std::string> listed;
    for (const rapidjson::Value& entry : json["classes"].GetArray()) {
        listed.insert(entry["name"].GetString());
        for (const rapidjson::Value& slot : entry["slots"].GetArray()) {
            // Every slot must carry all seven keys even when the value is null or empty, as the
            // Clip scene default and the FileName default show below.
            for (const char* key : {"name", "kind", "multi", "default", "accepts", "ghost", "meaning"}) {
                EXPECT_TRUE(slot.HasMember(key)) << entry["name"].GetString() << " " << key;
            }
        }
        EXPECT_TRUE(entry.HasMember("members") && entry["members"].IsArray()) << entry["name"].GetString();
    }
    std::set<std::string> expected;
    for (const std::string& name : NodeRegistry::Instance().ClassNames()) {
        expected.insert(name);
    }
    // ghost is not among the registry's class names, so it is added by hand; any extra or missing
    // class makes the two sets differ.
    expected.insert("ghost");
    EXPECT_EQ(listed, expected);

    auto slot = [&](const char* className, const char* slotName) -> const rapidjson::Value& {
        for (const rapidjson::Value& entry : json["classes"].GetArray()) {
            if (std::string(entry["name"].GetString()) == className) {
                for (const rapidjson::Value& s : entry["slots"].GetArray()) {
                    if (std::string(s["name"].GetString()) == slotName) {
                        return s;
                    }
                }
            }
        }
        // On a miss the lambda records a failure and returns a static null value, so it still has
        // a reference to return.
        static const rapidjson::Value none;
        ADD_FAILURE() << className << " " << slotName;
        return none;
    };
    const rapidjson::Value& target = slot("Camera", "Target")["default"];
    ASSERT_TRUE(target.IsObject());
    EXPECT_EQ(target.MemberCount(), 3u);
    EXPECT_EQ(target["y"].GetDouble(), 0.0);
    // Exact equality with the double 0.1 holds only when the float default is written as the short
    // decimal 0.1; its widened binary value, 0.100000001490116, would not compare equal.
    EXPECT_EQ(slot("Camera", "Near Z")["default"].GetDouble(), 0.1);
    EXPECT_EQ(slot("Camera", "Near Z")["kind"], "float");
    EXPECT_TRUE(slot("Clip", "scene")["default"].IsNull());
    EXPECT_EQ(slot("Clip", "scene")["accepts"].Size(), 1u);
    EXPECT_TRUE(slot("Movie", "clips")["multi"].GetBool());
    EXPECT_EQ(std::string(slot("Texture file", "FileName")["default"].GetString()), "");
    EXPECT_FALSE(slot("Texture file", "FileName")["ghost"].GetBool());
    // json["kinds"] is keyed by value kind, and vec4 must list exactly two entries.
    EXPECT_EQ(json["kinds"]["vec4"].Size(), 2u);
    // Meanings as written beside the slots, UTF-8 and quotes as they are.
    EXPECT_EQ(std::string(slot("Clip", "Clip Length")["meaning"].GetString()),
              "beats the clip lasts; it plays while start \u2264 t < start + length");
    // Quotes inside a meaning come back unescaped once the JSON is parsed.
    EXPECT_EQ(std::string(slot("Camera", "Distance")["meaning"].GetString()),
              "how far the camera stands from \"Target\"");
}

// Where the meanings come from: the slot's declaration, the ghost's own slot,
// a stub's text. The text form leaves them out.
TEST(ClassTable, RowsCarryTheMeaningWrittenBesideTheSlot) {
    const ClassTable table = ReadClassTable();
    const ClassSlotRow* scene = FindRow(table, "Clip", "scene");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->meaning, "the scene the clip renders");
    const ClassSlotRow* original = FindRow(table, "ghost", "Original");
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->meaning,
              "the node the ghost copies with the part of its input graph above exposed slots");
    const ClassSlotRow* source = FindRow(table, "Stub", "Source");
    ASSERT_NE(source, nullptr);
    // Source's meaning names the "source" member, the same member the members test expects for
    // Stub.
    EXPECT_EQ(source->meaning, "the stub's text; documents write it as the \"source\" member");

    const std::string text = WrittenText([&](FILE* out) { WriteClassTableText(table, out); });
    EXPECT_EQ(text.find("the scene the clip renders"), std::string::npos) << text;
}

// The members a node object has besides its slots are the ones its class's
// field reader registered (the authoring module writes exactly these): the
// spline's in component number order, none for a class without a reader.
TEST(ClassTable, RowsListTheMembersTheLoaderReadsBesideTheSlots) {
    const ClassTable table = ReadClassTable();
    // Returns a copy of the row's members, or records a failure and returns an empty list for a
    // missing class.
    auto members = [&](const std::string& className) {
        for (const ClassRow& row : table.classes) {
            if (row.name == className) {
                return row.members;
            }
        }
        ADD_FAILURE() << className;
        return std::vector<std::string>{};
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(members("Float"), Names{"value"});
    EXPECT_EQ(members("Vec4"), Names{"value"});
    EXPECT_EQ(members("Stub"), Names{"source"});
    EXPECT_EQ(members("Float Spline"),
              (Names{"base", "noise", "beat_spike_frequency", "beat_spike_intensity", "beat_quantizer"}));
    EXPECT_EQ(members("Static Mesh"), (Names{"format", "vertexcount", "vertices", "indexcount", "indices"}));
    EXPECT_EQ(members("Texture"), (Names{"width", "height", "type", "base64"}));
    // A "Matrix" constant always holds the identity: no "value".
    EXPECT_EQ(members("Matrix"), Names{});
    EXPECT_EQ(members("Camera"), Names{});
    EXPECT_EQ(members("ghost"), Names{});
    for (const ClassRow& row : table.classes) {
        // For every row, ghost included, members are empty exactly when the class has no
        // registered field reader, and non-empty exactly when it has one.
        EXPECT_EQ(row.members.empty(), NodeFieldReaders::Instance().Find(row.name) == nullptr) << row.name;
    }

    const std::string text = WrittenText([&](FILE* out) { WriteClassTableText(table, out); });
    // In the text form the members line sits directly under its class header, indented two spaces,
    // and appears only when there are members.
    EXPECT_NE(text.find("\"Float\": no slots\n  members besides the slots: \"value\"\n"), std::string::npos)
        << text;
    // Camera has no members, so no members line may follow its header.
    EXPECT_EQ(text.find("\"Camera\"\n  members"), std::string::npos) << text;
}
