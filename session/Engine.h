#pragma once

// Creates the process-wide engine objects; the GL context must be current.
void EngineStartup();
// Destroys what EngineStartup made, each only if it exists, and clears the
// global references; safe to call more than once.
void EngineShutdown();
