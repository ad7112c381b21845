/*
 * Names each log level in lowercase; a value outside the enum reads as "error".
 */
#include "programs/check/Finding.h"

const char* LevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "error";
}
