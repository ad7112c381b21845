/*
 * Counts and times GL calls by swapping each GLEW entry-point variable in the list below for a
 * generated wrapper that forwards to the saved original. Install stores each loaded pointer per
 * entry and points the variable at Timed; Uninstall puts the stored pointers back. Every wrapped
 * call adds one to a shared call count and adds its elapsed steady-clock time to a shared
 * nanosecond total, which Calls and Nanoseconds read. Install must follow GLEW's initialisation,
 * because only entries that are non-null at that moment get wrapped.
 */
#include "gfx/GLCallTimer.h"

#include <GL/glew.h>

#include <chrono>
#include <type_traits>

namespace GLCallTimer {
namespace {

using Clock = std::chrono::steady_clock;

// Guards against wrapping twice: a second Wrap would store the wrapper itself as the original, and
// Timed would then call itself without end.
bool installed = false;
// Running totals over every wrapped entry since the program started; nothing here resets them, so
// a measurement takes the difference of two readings, e.g. 12000 calls before a frame and 12450
// after means 450.
uint64_t calls = 0;
uint64_t nanoseconds = 0;

// The entry point GLEW had loaded into the variable Entry before Install.
template <auto* Entry> std::remove_pointer_t<decltype(Entry)> original = nullptr;

// One instantiation per entry point, with that entry's own return and parameter types, so its
// address has exactly the type of the GLEW variable it replaces.
template <auto* Entry, typename R, typename... A> R GLAPIENTRY Timed(A... arguments) {
    // Taken before the forwarded call, so the interval covers the whole call.
    const Clock::time_point start = Clock::now();
    // The totals are updated in a destructor, so they are counted after the forwarded call
    // returns. This also works when R is void, where there is no result to hold in a local.
    struct Count {
        Clock::time_point start;
        ~Count() {
            ++calls;
            nanoseconds += static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
        }
    } count{start};
    // Forwards through the saved pointer, not the GLEW variable, because the variable now points
    // back at this wrapper.
    return original<Entry>(arguments...);
}

// R and A are deduced from the loaded pointer's type, so each entry needs only its variable's
// address.
template <auto* Entry, typename R, typename... A> void Wrap(R(GLAPIENTRY* loaded)(A...)) {
    // An entry the driver did not provide stays null rather than pointing at a wrapper with
    // nothing to call.
    if (!loaded) {
        return;
    }
    // Saved before the variable is redirected, so a wrapped entry always has its original ready.
    original<Entry> = loaded;
    *Entry = &Timed<Entry, R, A...>;
}

// A null saved pointer means Wrap skipped or already restored this entry, so it is left alone.
template <auto* Entry> void Unwrap() {
    if (original<Entry>) {
        *Entry = original<Entry>;
        original<Entry> = nullptr;
    }
}

// Every entry point the engine calls that GLEW loads (all beyond GL 1.1).
#define LUMO_GL_TIMED_ENTRIES(X)                                                                             \
    X(ActiveTexture)                                                                                         \
    X(AttachShader)                                                                                          \
    X(BindBuffer)                                                                                            \
    X(BindBufferBase)                                                                                        \
    X(BindFramebuffer)                                                                                       \
    X(BindVertexArray)                                                                                       \
    X(BlitNamedFramebuffer)                                                                                  \
    X(CheckNamedFramebufferStatus)                                                                           \
    X(ClientWaitSync)                                                                                        \
    X(CompileShader)                                                                                         \
    X(CopyImageSubData)                                                                                      \
    X(CreateBuffers)                                                                                         \
    X(CreateFramebuffers)                                                                                    \
    X(CreateProgram)                                                                                         \
    X(CreateShader)                                                                                          \
    X(CreateVertexArrays)                                                                                    \
    X(DeleteBuffers)                                                                                         \
    X(DeleteFramebuffers)                                                                                    \
    X(DeleteProgram)                                                                                         \
    X(DeleteShader)                                                                                          \
    X(DeleteSync)                                                                                            \
    X(DeleteVertexArrays)                                                                                    \
    X(DisableVertexAttribArray)                                                                              \
    X(DrawArraysInstanced)                                                                                   \
    X(DrawElementsInstanced)                                                                                 \
    X(EnableVertexAttribArray)                                                                               \
    X(FenceSync)                                                                                             \
    X(GenerateMipmap)                                                                                        \
    X(GetActiveUniform)                                                                                      \
    X(GetProgramInfoLog)                                                                                     \
    X(GetProgramInterfaceiv)                                                                                 \
    X(GetProgramiv)                                                                                          \
    X(GetProgramResourceIndex)                                                                               \
    X(GetProgramResourceiv)                                                                                  \
    X(GetProgramResourceName)                                                                                \
    X(GetShaderInfoLog)                                                                                      \
    X(GetShaderiv)                                                                                           \
    X(GetTextureImage)                                                                                       \
    X(GetUniformBlockIndex)                                                                                  \
    X(GetUniformLocation)                                                                                    \
    X(LinkProgram)                                                                                           \
    X(MapNamedBufferRange)                                                                                   \
    X(NamedBufferData)                                                                                       \
    X(NamedBufferStorage)                                                                                    \
    X(NamedBufferSubData)                                                                                    \
    X(NamedFramebufferDrawBuffers)                                                                           \
    X(NamedFramebufferReadBuffer)                                                                            \
    X(NamedFramebufferTexture)                                                                               \
    X(ShaderSource)                                                                                          \
    X(ShaderStorageBlockBinding)                                                                             \
    X(TexImage2DMultisample)                                                                                 \
    X(Uniform1i)                                                                                             \
    X(UnmapNamedBuffer)                                                                                      \
    X(UseProgram)                                                                                            \
    X(VertexAttribPointer)

} // namespace

// Wraps only what is loaded at the moment of the call; calling it again while installed does
// nothing.
void Install() {
    if (installed) {
        return;
    }
// Passes each variable's address as the template argument and its current value as the pointer to
// keep.
#define LUMO_WRAP(name) Wrap<&__glew##name>(__glew##name);
    LUMO_GL_TIMED_ENTRIES(LUMO_WRAP)
#undef LUMO_WRAP
    installed = true;
}

// Restores every entry but leaves the totals as they are, so they can still be read afterwards.
void Uninstall() {
    if (!installed) {
        return;
    }
#define LUMO_UNWRAP(name) Unwrap<&__glew##name>();
    LUMO_GL_TIMED_ENTRIES(LUMO_UNWRAP)
#undef LUMO_UNWRAP
    installed = false;
}

bool IsInstalled() {
    return installed;
}

// Calls made through any wrapper, including those made while installed before a later Uninstall.
uint64_t Calls() {
    return calls;
}

// CPU-side time spent waiting for the wrapped calls to return, not GPU execution time; 1500000
// means 1.5 milliseconds.
uint64_t Nanoseconds() {
    return nanoseconds;
}

} // namespace GLCallTimer
