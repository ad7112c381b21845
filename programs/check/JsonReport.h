#pragma once

#include "programs/check/CheckReport.h"

#include <cstdio>

// One JSON document: {"folder", "findings": [...], "summary": {...}}.
void WriteJson(const CheckReport& report, FILE* out);
