/*
 * Counts a report's findings at one log level, and names the signal that stopped a check.
 */
#include "programs/check/CheckReport.h"

#include "system/Interruption.h"

int CheckReport::Count(LogLevel level) const {
    int count = 0;
    for (const Finding& finding : findings) {
        count += finding.level == level ? 1 : 0;
    }
    return count;
}

const char* SignalName(int signal) {
    return StopSignalName(signal);
}
