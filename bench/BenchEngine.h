#pragma once

class EngineProgramSet;

// One hidden window with a current GL context, the engine objects and the
// engine's stub folder, made by the first benchmark that asks; the engine
// goes at exit, before the window. False without a display.
bool EnsureBenchEngine();
// The engine as above plus the engine program set (TheEngineProgramSet);
// null when either cannot be made.
EngineProgramSet* EnsureBenchProgramSet();
