#pragma once

#include "support/LogCapture.h"

#include <string>

// Every captured line, one after another, for a failure message.
inline std::string AllLogText(const LogCapture& capture) {
    std::string text;
    for (const LogCapture::Line& line : capture.Lines()) {
        text += line.text + "\n";
    }
    return text;
}
