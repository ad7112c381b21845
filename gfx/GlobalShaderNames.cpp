/*
 * Expands the global list into the name and type tables, so entry i of each belongs to
 * GlobalUniform or GlobalSampler value i.
 */
#include "gfx/GlobalShaderNames.h"

#define LUMO_UNIFORM_NAME(name, type) {#name, static_cast<int>(GlobalUniform::name)},
#define LUMO_SAMPLER_NAME(name) {#name, static_cast<int>(GlobalSampler::name)},
#define LUMO_UNIFORM_TYPE(name, type) ValueType::type,

const EnumEntry<char> GlobalUniformNames[GlobalUniformCount + 1] = {
    LUMO_GLOBAL_UNIFORMS(LUMO_UNIFORM_NAME) // then the end of the table
    {"", -1},
};

const EnumEntry<char> GlobalSamplerNames[GlobalSamplerCount + 1] = {
    LUMO_GLOBAL_SAMPLERS(LUMO_SAMPLER_NAME) // then the end of the table
    {"", -1},
};

// For gCamera, the second entry, the macro writes ValueType::Mat4, so GlobalUniformTypes[1] is
// Mat4.
const ValueType GlobalUniformTypes[GlobalUniformCount] = {LUMO_GLOBAL_UNIFORMS(LUMO_UNIFORM_TYPE)};

#undef LUMO_UNIFORM_NAME
#undef LUMO_SAMPLER_NAME
#undef LUMO_UNIFORM_TYPE
