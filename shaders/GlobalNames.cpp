/*
 * Looks stub global names up in the engine-wide uniform and sampler name tables, and gives the
 * value type a uniform's table entry requires.
 */
#include "shaders/GlobalNames.h"

#include "gfx/GlobalShaderNames.h"
#include "system/EnumMapper.h"

namespace GlobalNames {

int FindUniform(std::string_view name) {
    return EnumMapper<char>::GetEnumFromString(GlobalUniformNames, name);
}

int FindSampler(std::string_view name) {
    return EnumMapper<char>::GetEnumFromString(GlobalSamplerNames, name);
}

ValueType UniformType(int globalIndex) {
    // Any index outside the table, -1 included, gives Float.
    return globalIndex >= 0 && globalIndex < GlobalUniformCount ? GlobalUniformTypes[globalIndex]
                                                                : ValueType::Float;
}

} // namespace GlobalNames
