#pragma once

#include <cstddef>

// A checked run: the driver reports every failing GL call through its debug
// output, and each distinct error message becomes one Error line
// ("GL error: ..."), written while the failing call is still on the stack.
// Other debug messages (performance hints, notes) are not asked for.
//
// Needs a current context, best a debug one (the platform layer makes one
// when LUMO_GL_DEBUG=1). False, after a Warning, when the context has no
// debug output (before OpenGL 4.3 without KHR_debug).
bool EnableGLErrorLog();

// Stops the reports (the debug context stays what it is).
void DisableGLErrorLog();

// GL errors reported while the log was on, repeats included.
size_t GLErrorCount();
