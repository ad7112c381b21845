#pragma once

// Creates the process-wide engine objects; the GL context must be current.
void EngineStartup();
// Creates the shader library alone, which needs no GL context: stubs are
// text until a program is built from them.
void StubLibraryStartup();
// Destroys what EngineStartup made, each only if it exists, and clears the
// global references; safe to call more than once.
void EngineShutdown();
