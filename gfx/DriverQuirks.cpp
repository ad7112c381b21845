/*
 * Defines the one quirk set in force, with every flag at its default.
 */
#include "gfx/DriverQuirks.h"

DriverQuirks TheDriverQuirks;
