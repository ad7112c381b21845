#include "support/DeviceTestContext.h"

#include "gfx/OpenGLAPI.h"
#include "session/Engine.h"

#include <cstdlib>

bool EnsureDevice() {
    if (!EnsureGLContext()) {
        return false;
    }
    if (!TheDevice) {
        EngineStartup();
        TheDevice->ResetRenderState();
        // Registered after the context was made, so it runs while the context
        // still exists.
        static bool registered = [] {
            return std::atexit(EngineShutdown) == 0;
        }();
        (void)registered;
    }
    return TheDevice != nullptr;
}
