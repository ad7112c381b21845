/*
 * Derives two tables from the global list: the byte offset of each uniform field and the member
 * pointer of each texture field. It checks at compile time that every uniform field is exactly its
 * type's size. The two accessors bound-check an index and then read through these tables.
 */
#include "gfx/GlobalShaderParameters.h"

#include <type_traits>

// offsetof is only defined for standard-layout types.
static_assert(std::is_standard_layout_v<GlobalShaderParameters>);

// Each field holds exactly the bytes its uniform's type takes.
#define LUMO_UNIFORM_SIZE(name, type)                                                                        \
    static_assert(sizeof(GlobalShaderParameters::name) == ValueTypeSize(ValueType::type));
// A field whose C++ type is larger or smaller than its ValueType fails the build here.
LUMO_GLOBAL_UNIFORMS(LUMO_UNIFORM_SIZE)
#undef LUMO_UNIFORM_SIZE

#define LUMO_UNIFORM_AT(name, type) offsetof(GlobalShaderParameters, name),
const size_t GlobalUniformOffsets[GlobalUniformCount] = {LUMO_GLOBAL_UNIFORMS(LUMO_UNIFORM_AT)};
#undef LUMO_UNIFORM_AT

#define LUMO_SAMPLER_MEMBER(name) &GlobalShaderParameters::name,
// Textures are reached through member pointers, since a shared_ptr is an object to be read, not
// raw bytes.
std::shared_ptr<Texture> GlobalShaderParameters::*const GlobalSamplerMembers[GlobalSamplerCount] = {
    LUMO_GLOBAL_SAMPLERS(LUMO_SAMPLER_MEMBER)};
#undef LUMO_SAMPLER_MEMBER

const void* GlobalUniformData(const GlobalShaderParameters& parameters, int index) {
    if (index < 0 || index >= GlobalUniformCount) {
        return nullptr;
    }
    // The offset is added to the record's address; gTime, the first field of a standard-layout
    // record, lies at offset 0.
    return reinterpret_cast<const unsigned char*>(&parameters) + GlobalUniformOffsets[index];
}

const std::shared_ptr<Texture>& GlobalTexture(const GlobalShaderParameters& parameters, int index) {
    // The result is a reference, so a bad index needs an empty pointer that outlives the call.
    static const std::shared_ptr<Texture> none;
    if (index < 0 || index >= GlobalSamplerCount) {
        return none;
    }
    return parameters.*GlobalSamplerMembers[index];
}
