#pragma once

#include "programs/check/CheckReport.h"
#include "programs/check/JsonReport.h"
#include "programs/check/TextReport.h"

#include <string>

// lumo-check: loads a production's two documents and the engine's stubs the
// way the player starts, builds and compiles every pass, and reports every
// problem as a finding that names where it is.

// The demo frames drawn unless "--frames" says otherwise, and the most it takes.
constexpr int DefaultCheckFrames = 4;
constexpr int MaxCheckFrames = 1000;

// Runs every check in folder (the working folder while it runs; it is made
// current and restored). Needs no display: opens SDL's offscreen video
// driver, or a hidden window when that fails. Then draws the loading screen
// once and frames of the demo at evenly spaced beats, the first at beat 0
// and the last at the last beat (one frame: beat 0), so that what is only
// logged while drawing becomes a finding too. Stops after the step it is in
// when SIGINT or SIGTERM arrives while RunCheck runs.
CheckReport CheckProduction(const std::string& folder, int frames = DefaultCheckFrames);

// The entry of lumo-check: "lumo-check [folder] [--json] [--frames N]".
// Returns 0 when no finding is at Error level, 1 otherwise, 2 for a bad
// command line, and 128 + the signal's number (130, 143) when SIGINT or
// SIGTERM stopped the check; a second such signal ends it at once.
int RunCheck(int argc, char** argv);
