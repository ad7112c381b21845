#pragma once

// Types of stub parameters, globals and interface variables: ParamType and
// the GLSL type table live with the device, whose program reflection reads
// the same table.
#include "gfx/GLSLTypes.h"
