#pragma once

#include "gfx/GlobalShaderList.h"
#include "gfx/ValueType.h"
#include "system/EnumMapper.h"

// The engine-wide values every generated program may read, named as the
// shaders name them. The numbering is the order of the list in
// GlobalShaderList.h, of the tables below and of the fields of
// GlobalShaderParameters.
#define LUMO_GLOBAL_ENUMERATOR(name, ...) name,
enum class GlobalUniform : int { LUMO_GLOBAL_UNIFORMS(LUMO_GLOBAL_ENUMERATOR) };

// The engine-owned textures; the sampler word a shader declares (sampler2D,
// sampler2DMS, sampler2DShadow) is its own choice.
enum class GlobalSampler : int { LUMO_GLOBAL_SAMPLERS(LUMO_GLOBAL_ENUMERATOR) };
#undef LUMO_GLOBAL_ENUMERATOR

// The table sizes (38 and 14); the shader builder also uses them as the index
// of entries that are parameter values rather than globals.
#define LUMO_GLOBAL_ONE(...) +1
constexpr int GlobalUniformCount = 0 LUMO_GLOBAL_UNIFORMS(LUMO_GLOBAL_ONE);
constexpr int GlobalSamplerCount = 0 LUMO_GLOBAL_SAMPLERS(LUMO_GLOBAL_ONE);
#undef LUMO_GLOBAL_ONE

// Name tables in value order, each ended by {"", -1}; look names up with
// EnumMapper<char> (case-sensitive, by length and bytes).
extern const EnumEntry<char> GlobalUniformNames[GlobalUniformCount + 1];
extern const EnumEntry<char> GlobalSamplerNames[GlobalSamplerCount + 1];

// The type a declaration of each uniform must use, by GlobalUniform value.
extern const ValueType GlobalUniformTypes[GlobalUniformCount];
