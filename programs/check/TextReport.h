#pragma once

#include "programs/check/CheckReport.h"

#include <cstdio>

// The findings as lines, then the summary.
void WriteText(const CheckReport& report, FILE* out);
