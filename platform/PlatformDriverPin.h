#pragma once

namespace Platform {

// Keeps the OpenGL driver's libraries loaded until the process ends, for the
// leak checker's report (see the .cpp). Nothing to do on Windows, where the
// sanitizers do not run.
void PinGLDriverLibraries();

} // namespace Platform
