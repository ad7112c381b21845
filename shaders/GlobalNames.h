#pragma once

#include "shaders/ShaderTypes.h"

#include <string_view>

// Name and type checks of stub globals against the engine-wide uniform and
// sampler tables.
namespace GlobalNames {

// Table values, or -1 when no entry has exactly that name (case-sensitive).
int FindUniform(std::string_view name);
int FindSampler(std::string_view name);

// The value type a declaration of the uniform with that table value must use.
ValueType UniformType(int globalIndex);

} // namespace GlobalNames
