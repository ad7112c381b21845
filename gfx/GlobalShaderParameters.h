#pragma once

#include "gfx/GlobalShaderNames.h"
#include "math/Matrix.h"
#include "math/Vector.h"

#include <cstddef>
#include <memory>

class Texture;

// The C++ type of a uniform's field: all made of 32-bit floats, as the
// uniform block holds them.
template <ValueType type> struct GlobalValueType;
template <> struct GlobalValueType<ValueType::Float> { using Type = float; };
template <> struct GlobalValueType<ValueType::Vec2> { using Type = Vec2; };
template <> struct GlobalValueType<ValueType::Vec3> { using Type = Vec3; };
template <> struct GlobalValueType<ValueType::Vec4> { using Type = Vec4; };
template <> struct GlobalValueType<ValueType::Mat4> { using Type = Matrix; };
template <ValueType type> using GlobalValueOf = typename GlobalValueType<type>::Type;

// The engine-wide values handed down the render path; renderers keep their
// own copies and change fields before each use (a copy shares the textures).
// Fields are named and ordered like the GlobalUniform and GlobalSampler
// tables (the list in GlobalShaderList.h); matrices start as the identity,
// everything else as zero or null.
struct GlobalShaderParameters {
#define LUMO_UNIFORM_FIELD(name, type) GlobalValueOf<ValueType::type> name{};
    LUMO_GLOBAL_UNIFORMS(LUMO_UNIFORM_FIELD)
#undef LUMO_UNIFORM_FIELD

#define LUMO_SAMPLER_FIELD(name) std::shared_ptr<Texture> name;
    LUMO_GLOBAL_SAMPLERS(LUMO_SAMPLER_FIELD)
#undef LUMO_SAMPLER_FIELD
};

// Where each global lies in the record, by table value: the byte offset of
// each uniform (it takes ValueTypeSize(GlobalUniformTypes[i]) bytes there) and
// the member holding each texture.
extern const size_t GlobalUniformOffsets[GlobalUniformCount];
extern std::shared_ptr<Texture> GlobalShaderParameters::*const GlobalSamplerMembers[GlobalSamplerCount];

// The bytes of uniform index (0 to 37) in the record; null for any other index.
const void* GlobalUniformData(const GlobalShaderParameters& parameters, int index);
// The texture of sampler index (0 to 13); null for any other index.
const std::shared_ptr<Texture>& GlobalTexture(const GlobalShaderParameters& parameters, int index);
