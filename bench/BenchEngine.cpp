/*
 * Makes a hidden window, the engine and its shaders once per process for benchmarks, plus the
 * engine program set on demand.
 */
#include "BenchEngine.h"

#include "gfx/OpenGLAPI.h"
#include "platform/Platform.h"
#include "render/EngineProgramSet.h"
#include "session/Engine.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"

#include <cstdlib>
#include <memory>
#include <string>

// The window is created before atexit is registered, so EngineShutdown runs before the window's
// static is destroyed.
bool EnsureBenchEngine() {
    static bool ready = [] {
        static std::unique_ptr<Platform::Window> window =
            Platform::Window::Create(Platform::WindowMode::Hidden, 64, 64, "lumo bench");
        if (!window) {
            return false;
        }
        EngineStartup();
        TheDevice->ResetRenderState();
        std::atexit(EngineShutdown);
        LoadShaderFolder(std::string(LUMO_SOURCE_DIR) + "/engine/main/");
        return true;
    }();
    return ready;
}

EngineProgramSet* EnsureBenchProgramSet() {
    if (!EnsureBenchEngine()) {
        return nullptr;
    }
    // Made once and reused; null when incomplete.
    if (!TheEngineProgramSet) {
        TheEngineProgramSet = std::make_unique<EngineProgramSet>();
    }
    return TheEngineProgramSet->IsComplete() ? TheEngineProgramSet.get() : nullptr;
}
