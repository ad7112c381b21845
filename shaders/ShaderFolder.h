#pragma once

#include <string>

class ShaderLibrary;

// Reads every "*.shader" file below folder (at any depth) into the library,
// keyed by its path below folder without the suffix, for example
// "postprocess/depth-of-field". The working folder is never changed.
void LoadShaderFolder(const std::string& folder, ShaderLibrary& library);

// The same into the engine's shader library; the engine passes "engine/main/".
void LoadShaderFolder(const std::string& folder);
