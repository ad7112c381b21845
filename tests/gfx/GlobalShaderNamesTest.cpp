/*
 * Checks the tables that map global uniform and sampler names to enumerator values, the uniform
 * type table indexed by those values, and the EnumMapper lookups over them. Each table holds its
 * EnumEntry<char> rows in value order and ends with a row that has an empty name and value -1.
 * GetEnumFromString returns -1 when no row matches the name it is given.
 */
#include "gfx/GlobalShaderNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(GlobalShaderNames, TablesAreInValueOrderAndTerminated) {
    // Both tables share one entry type, so one loop checks each; count is the number of real rows
    // before the terminator.
    struct Table {
        const EnumEntry<char>* entries;
        int count;
    };
    for (const Table& table :
         {Table{GlobalUniformNames, GlobalUniformCount}, Table{GlobalSamplerNames, GlobalSamplerCount}}) {
        std::set<std::string> names;
        for (int i = 0; i < table.count; ++i) {
            // Row i must hold value i, so a value can index the table directly; every name starts
            // with 'g'.
            EXPECT_EQ(table.entries[i].value, i);
            EXPECT_EQ(table.entries[i].name[0], 'g');
            names.insert(table.entries[i].name);
        }
        // The set drops duplicates, so a size equal to count means no name repeats.
        EXPECT_EQ(names.size(), static_cast<size_t>(table.count));
        // The terminator lies just past the last row, with an empty name and value -1.
        EXPECT_STREQ(table.entries[table.count].name, "");
        EXPECT_EQ(table.entries[table.count].value, -1);
    }
}

TEST(GlobalShaderNames, NamesTypesAndEnumeratorsAgree) {
    struct Case {
        const char* name;
        GlobalUniform value;
        ValueType type;
    };
    // A sample of uniforms from the first to the last, each with the type the type table must give
    // it.
    const Case cases[] = {
        {"gTime", GlobalUniform::gTime, ValueType::Float},
        {"gCamera", GlobalUniform::gCamera, ValueType::Mat4},
        {"gSkylightTransformation", GlobalUniform::gSkylightTransformation, ValueType::Mat4},
        {"gSkylightTextureSizeRecip", GlobalUniform::gSkylightTextureSizeRecip, ValueType::Float},
        {"gSkylightDirection", GlobalUniform::gSkylightDirection, ValueType::Vec3},
        {"gSkylightColor", GlobalUniform::gSkylightColor, ValueType::Vec3},
        {"gSkylightBias", GlobalUniform::gSkylightBias, ValueType::Float},
        {"gRenderTargetSize", GlobalUniform::gRenderTargetSize, ValueType::Vec2},
        {"gPixelSize", GlobalUniform::gPixelSize, ValueType::Vec2},
        {"gDiffuseColor", GlobalUniform::gDiffuseColor, ValueType::Vec4},
        {"gAmbientColor", GlobalUniform::gAmbientColor, ValueType::Vec4},
        {"gGBufferSampleCount", GlobalUniform::gGBufferSampleCount, ValueType::Float},
        {"gPPGaussRelativeSize", GlobalUniform::gPPGaussRelativeSize, ValueType::Vec2},
        {"gPPDofBleed", GlobalUniform::gPPDofBleed, ValueType::Float},
        {"gFluidDissipation", GlobalUniform::gFluidDissipation, ValueType::Float},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int value = EnumMapper<char>::GetEnumFromString(GlobalUniformNames, c.name);
        EXPECT_EQ(value, static_cast<int>(c.value));
        // A failed lookup returns -1, which would index before GlobalUniformTypes below, so the
        // test stops here in that case.
        ASSERT_GE(value, 0);
        EXPECT_EQ(GlobalUniformTypes[value], c.type);
        // The reverse lookup must give back the same name for the value.
        EXPECT_STREQ(EnumMapper<char>::GetStringFromEnum(GlobalUniformNames, value), c.name);
    }
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalSamplerNames, "gSkylightTexture"),
              static_cast<int>(GlobalSampler::gSkylightTexture));
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalSamplerNames, "gFluidPressure"),
              static_cast<int>(GlobalSampler::gFluidPressure));
    // The last enumerator of each enum is count - 1, so neither enum has a gap or an extra value
    // at the end.
    EXPECT_EQ(static_cast<int>(GlobalSampler::gFluidPressure), GlobalSamplerCount - 1);
    EXPECT_EQ(static_cast<int>(GlobalUniform::gFluidDissipation), GlobalUniformCount - 1);
}

TEST(GlobalShaderNames, LookupsAreCaseSensitiveAndTableSpecific) {
    // Lookups match case exactly, and a name from one table is not found in the other.
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalUniformNames, "gtime"), -1);
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalUniformNames, "GTime"), -1);
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalSamplerNames, "gskylightTexture"), -1);
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalUniformNames, "gSkylightTexture"), -1);
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalSamplerNames, "gTime"), -1);
    // A token that is a name followed by more text is not that name.
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalUniformNames, "gTimeX"), -1);
    // The view covers only the first five characters, "gTime", so it matches value 0: the lookup
    // uses the view's length, and the X outside it is ignored.
    EXPECT_EQ(EnumMapper<char>::GetEnumFromString(GlobalUniformNames, std::string_view("gTimeX", 5)), 0);
}
