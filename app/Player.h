#pragma once

// The player's entry: reads the options, opens the window, starts the engine,
// shows the loading screen, plays the demo and shuts down. Returns 0.
int RunPlayer(int argc, char** argv);
