#include "session/Engine.h"

#include "gfx/OpenGLAPI.h"
#include "render/EngineProgramSet.h"
#include "shaders/ShaderLibrary.h"

#include <memory>

void EngineStartup() {
    TheDevice = std::make_unique<OpenGLAPI>();
    // The image decoders (libspng, TurboJPEG) need no start-up, so there is
    // no image library step here.
    TheShaderLibrary = std::make_unique<ShaderLibrary>();
}

void StubLibraryStartup() {
    TheShaderLibrary = std::make_unique<ShaderLibrary>();
}

void EngineShutdown() {
    // The program set's passes use library stubs and GPU objects; it goes first.
    TheEngineProgramSet.reset();
    // Stub nodes in the library may hold GPU objects; the device goes last so
    // everything made before it can still free them through it.
    TheShaderLibrary.reset();
    TheDevice.reset();
}
