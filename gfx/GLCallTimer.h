#pragma once

#include <cstdint>

// Counts the calls into OpenGL and the time spent inside them, for the
// profiler, which thereby tells the engine's own work from the driver's.
// It swaps the entry points GLEW loaded for timing wrappers, so nothing is
// timed, and nothing costs, until Install; the calls GL 1.1 exports directly
// (glClear, glEnable, glBindTexture, glViewport, ...) are not counted.
// Only the thread that owns the GL context may make wrapped calls while
// the timer is installed.
namespace GLCallTimer {

// Wraps the entry points; needs them loaded (a context made). Again: no effect.
void Install();
// Puts the original entry points back.
void Uninstall();
bool IsInstalled();

// Totals since Install, both only growing.
uint64_t Calls();
uint64_t Nanoseconds();

} // namespace GLCallTimer
