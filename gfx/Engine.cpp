#include "gfx/Engine.h"

#include "gfx/OpenGLAPI.h"

#include <memory>

void EngineStartup() {
    TheDevice = std::make_unique<OpenGLAPI>();
}

void EngineShutdown() {
    // The device goes last: everything made before it may still free GL
    // objects through it.
    TheDevice.reset();
}
