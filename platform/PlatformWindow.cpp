/*
 * Opens an SDL window with an OpenGL context and wraps it in a Platform::Window. Create starts the
 * video subsystem, sets the GL attributes, picks flags by mode, then makes the window and context
 * current and loads GLEW. SdlWindow takes one queued event per PumpOneEvent call and records three
 * things: a sticky close request, a latched Escape and a bounded queue of control-key presses.
 * Destroying it undoes Create in reverse; Quit ends SDL as a whole.
 */
#include "gfx/GLErrorLog.h"
#include "platform/Platform.h"
#include "system/Log.h"

#include <GL/glew.h>
#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string_view>

namespace Platform {
namespace {

// LUMO_GL_DEBUG=1 asks for a debug context whose GL errors are logged.
bool GLDebugRequested() {
    // Only the exact text "1" counts; unset or any other value, such as "true", gives false.
    const char* value = std::getenv("LUMO_GL_DEBUG");
    return value && std::string_view(value) == "1";
}

// Any keycode other than these four yields nullopt, so PumpOneEvent drops that key.
std::optional<Key> ControlKey(SDL_Keycode code) {
    switch (code) {
    case SDLK_SPACE:
        return Key::Space;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_HOME:
        return Key::Home;
    default:
        return std::nullopt;
    }
}

class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, SDL_GLContext context, int width, int height)
        : window(window), context(context), width(width), height(height) {}

    // Each window holds one reference on the video subsystem from Create, and this releases it
    // after the context and window.
    ~SdlWindow() override {
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    int Width() const override { return width; }
    int Height() const override { return height; }

    // At most one event is handled per call; once a close is seen the result stays false for good.
    bool PumpOneEvent() override {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                closeRequested = true;
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
                // Latched instead of queued, so EscapePressed still reports a press whose key was
                // released before it was asked.
                escapeLatched = true;
            } else if (event.type == SDL_KEYDOWN) {
                if (std::optional<Key> key = ControlKey(event.key.keysym.sym)) {
                    // When the queue is full the oldest press is dropped, so only the latest
                    // MaxKeyPresses survive.
                    if (keyPresses.size() >= MaxKeyPresses) {
                        keyPresses.erase(keyPresses.begin());
                    }
                    keyPresses.push_back(
                        KeyPress{*key, (event.key.keysym.mod & KMOD_SHIFT) != 0, event.key.repeat != 0});
                }
            }
        }
        return !closeRequested;
    }

    bool CloseRequested() const override { return closeRequested; }

    // The live keyboard state catches a held key, and the latch catches a brief press; clearing
    // the latch makes one press report once, while a held key keeps reporting true.
    bool EscapePressed() override {
        SDL_PumpEvents();
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        bool pressed = escapeLatched || (keys && keys[SDL_SCANCODE_ESCAPE]);
        escapeLatched = false;
        return pressed;
    }

    std::vector<KeyPress> TakeKeyPresses() override {
        std::vector<KeyPress> taken;
        // Swapping hands over the presses in arrival order and leaves the queue empty.
        taken.swap(keyPresses);
        return taken;
    }

    void SetTitle(const std::string& title) override { SDL_SetWindowTitle(window, title.c_str()); }

    void SwapBuffers() override { SDL_GL_SwapWindow(window); }

private:
    SDL_Window* window;
    SDL_GLContext context;
    int width;
    int height;
    bool closeRequested = false;
    bool escapeLatched = false;
    std::vector<KeyPress> keyPresses;
};

} // namespace

std::unique_ptr<Window> Window::Create(WindowMode mode, int width, int height, const char* title) {
#ifdef _WIN32
    // SDL takes Ctrl+C through the C runtime's signal(), whose console
    // handler runs before the stop handlers (system/StopSignals) and would
    // turn the request into a quit event that lumo-render never reads. (On
    // Linux SDL leaves a signal alone that has a handler already.)
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LOG_ERROR("Cannot start the video subsystem: %s", SDL_GetError());
        return nullptr;
    }
    // No version or profile is requested, like a legacy context: Mesa then
    // offers its newest compatibility profile (4.5 on llvmpipe).
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The default framebuffer gets no depth or stencil buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    const bool glDebug = GLDebugRequested();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, glDebug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);

    Uint32 flags = SDL_WINDOW_OPENGL;
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    switch (mode) {
    case WindowMode::Windowed:
        flags |= SDL_WINDOW_SHOWN;
        break;
    // If the desktop size of display 0 cannot be read, the width and height passed in are kept.
    case WindowMode::FullScreen: {
        SDL_DisplayMode display;
        if (SDL_GetDesktopDisplayMode(0, &display) == 0) {
            width = display.w;
            height = display.h;
        }
        flags |= SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS;
        x = 0;
        y = 0;
        title = "";
        break;
    }
    case WindowMode::Hidden:
        flags |= SDL_WINDOW_HIDDEN;
        break;
    }

    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    // Each failure undoes only what succeeded so far, including the video subsystem reference, and
    // returns null.
    if (!window) {
        LOG_ERROR("Cannot create the window: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        LOG_ERROR("Cannot create the OpenGL context: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // GLEW loads the entry points of the current context, so this must come before glewInit.
    SDL_GL_MakeCurrent(window, context);
    if (mode == WindowMode::FullScreen) {
        SDL_ShowCursor(SDL_DISABLE);
    }

    glewExperimental = GL_TRUE;
    GLenum glewResult = glewInit();
    // Without an X display (EGL) GLEW reports "no GLX display" after it has
    // loaded every entry point; that is not a failure for us.
    if (glewResult != GLEW_OK && glewResult != GLEW_ERROR_NO_GLX_DISPLAY) {
        LOG_ERROR("Cannot load OpenGL entry points: %s",
                  reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
    }
    // The error log is only tried when the debug context was asked for; its result only decides
    // the message.
    if (glDebug && EnableGLErrorLog()) {
        LOG_INFO("LUMO_GL_DEBUG=1: debug context, each failing GL call is logged");
    }
    // These are the sizes actually used, so in full screen Width and Height report the desktop
    // size.
    return std::make_unique<SdlWindow>(window, context, width, height);
}

void Quit() {
    SDL_Quit();
}

uint32_t Milliseconds() {
    return SDL_GetTicks();
}

} // namespace Platform
