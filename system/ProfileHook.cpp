/*
 * Defines the hook pointer, null until a profiler sets it.
 */
#include "system/ProfileHook.h"

ProfileHook* TheProfileHook = nullptr;
