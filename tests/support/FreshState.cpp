/*
 * Saves, as each test starts, the environment, the working folder and the number of registered
 * time callbacks. As the test ends, it checks the callbacks and restores or resets the rest.
 * OnTestEnd compares against and restores what OnTestStart saved for the same case. The reset goes
 * from process state through the engine objects to the GL context, and each GL step is taken only
 * while a context exists.
 */
#include "support/FreshState.h"

#include "gfx/GLCallTimer.h"
#include "gfx/GLErrorLog.h"
#include "gfx/OpenGLAPI.h"
#include "platform/PlatformEnvironment.h"
#include "render/EngineProgramSet.h"
#include "render/Pass.h"
#include "session/FrameLoop.h"
#include "shaders/ShaderLibrary.h"
#include "support/GLTestContext.h"
#include "system/ProfileHook.h"
#include "system/TimeCallbacks.h"

#include <cstdlib>
#include <map>
#include <system_error>

namespace {

std::vector<std::string> Environment() {
    return Platform::EnvironmentEntries();
}

// Entries without '=' are dropped, and emplace keeps the first of two entries with one name, so
// A=1 followed by A=2 gives A=1.
std::map<std::string, std::string> ByName(const std::vector<std::string>& entries) {
    std::map<std::string, std::string> byName;
    for (const std::string& entry : entries) {
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            byName.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        }
    }
    return byName;
}

// Sets and unsets variables until the environment holds what was saved.
void RestoreEnvironment(const std::vector<std::string>& saved) {
    // Worked case: saved {A=1} and current {A=2, B=3} unset B, then set A back to 1; names whose
    // values already match are left alone.
    const std::map<std::string, std::string> before = ByName(saved);
    const std::map<std::string, std::string> now = ByName(Environment());
    for (const auto& [name, value] : now) {
        if (!before.count(name)) {
            Platform::UnsetEnvironment(name.c_str());
        }
    }
    for (const auto& [name, value] : before) {
        auto current = now.find(name);
        if (current == now.end() || current->second != value) {
            Platform::SetEnvironment(name.c_str(), value.c_str());
        }
    }
}

} // namespace

void FreshStateListener::OnTestStart(const ::testing::TestInfo&) {
    environment = Environment();
    std::error_code error;
    // The error_code overload is used so that failing to read or change the folder does not throw
    // from inside the listener.
    folder = std::filesystem::current_path(error);
    timeCallbacks = TimeCallbacks::Count();
}

void FreshStateListener::OnTestEnd(const ::testing::TestInfo&) {
    // Runs before the result is printed, so a failure here belongs to the case.
    if (TimeCallbacks::Count() != timeCallbacks) {
        ADD_FAILURE() << "the case left " << TimeCallbacks::Count() << " time callbacks registered, not "
                      << timeCallbacks << ": a later frame would call into what it destroyed";
    }

    RestoreEnvironment(environment);
    std::error_code error;
    if (std::filesystem::current_path(error) != folder) {
        std::filesystem::current_path(folder, error);
    }
    RunningFlag = true;
    Pass::KeepLastGoodProgram(false);
    TheProfileHook = nullptr;

    // The engine as EnsureDevice leaves it: the device with an empty library
    // and no program set; none of them without the device.
    TheEngineProgramSet.reset();
    if (TheDevice) {
        // The library is replaced only when it is missing or holds stubs, so an already empty one
        // is kept.
        if (!TheShaderLibrary || !TheShaderLibrary->GetStubs().empty()) {
            TheShaderLibrary = std::make_unique<ShaderLibrary>();
        }
    } else {
        TheShaderLibrary.reset();
    }

    if (HasGLContext()) {
        if (GLCallTimer::IsInstalled()) {
            GLCallTimer::Uninstall();
        }
        DisableGLErrorLog();
        if (TheDevice) {
            TheDevice->UseProgram(nullptr, nullptr);
            TheDevice->ResetRenderState();
        }
        ResetGLContextState();
    }
}
