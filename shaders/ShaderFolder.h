#pragma once

#include <string>

class ShaderLibrary;

// Reads every "*.shader" file below folder (at any depth) into the library,
// keyed by its path below folder without the suffix, for example
// "postprocess/depth-of-field". Symbolic links are followed, but each real
// folder is read once: links back into the tree are skipped with one Error
// naming them all. The working folder is never changed.
void LoadShaderFolder(const std::string& folder, ShaderLibrary& library);

// The same into the engine's shader library; the engine passes "engine/main/".
void LoadShaderFolder(const std::string& folder);
