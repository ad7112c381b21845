/*
 * Prints the findings, one per line as "source: level: where: message", then summary lines: the
 * counts, the length and clips per track, the music, the frames drawn, the classes used and any
 * interruption. The where part joins the node, stub, line, byte, beat and within with commas,
 * leaving out parts that are absent. Each finding line is escaped as a whole through TerminalText
 * just before printing, and the class names are escaped one by one.
 */
#include "programs/check/TextReport.h"

#include "programs/check/ReportText.h"

#include <string>

namespace {

// Example: id 12, class "Pass", name "bloom" gives Node 12 ("Pass" "bloom"); an unknown class
// still shows as ("").
std::string Describe(const FindingNode& node) {
    std::string text = "Node " + std::to_string(node.id) + " (\"" + node.className + "\"";
    if (!node.name.empty()) {
        text += " \"" + node.name + "\"";
    }
    return text + ")";
}

// A beat as "%g" writes it: 34.6667, 104.
std::string FormatNumber(float value) {
    // %g keeps six significant digits and drops trailing zeros: 34.666668 prints 34.6667 and 104.0
    // prints 104.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

} // namespace

void WriteText(const CheckReport& report, FILE* out) {
    for (const Finding& finding : report.findings) {
        std::string where;
        // A comma goes only between parts, never before the first.
        auto add = [&where](const std::string& part) {
            where += (where.empty() ? "" : ", ") + part;
        };
        // The parts follow a fixed order: node, stub, line, byte and beat, with the enclosing node
        // last as "in …".
        if (finding.node) {
            add(Describe(*finding.node));
        }
        if (!finding.stub.empty()) {
            add("stub \"" + finding.stub + "\"");
        }
        if (finding.line > 0) {
            add("line " + std::to_string(finding.line));
        }
        if (finding.byte) {
            add("byte " + std::to_string(*finding.byte));
        }
        if (finding.beat) {
            add("beat " + FormatNumber(*finding.beat));
        }
        if (finding.within) {
            add("in " + Describe(*finding.within));
        }
        // Names and messages may hold any byte of the production: a line
        // break or an escape sequence in one must not reach the terminal.
        const std::string line = finding.source + ": " + LevelName(finding.level) + ": " + where +
                                 (where.empty() ? "" : ": ") + finding.message;
        // Example: demo.lumo: error: Node 7 ("Pass"), beat 4: message.
        std::fprintf(out, "%s\n", TerminalText(line).c_str());
    }
    std::fprintf(out, "%d errors, %d warnings\n", report.Count(LogLevel::Error),
                 report.Count(LogLevel::Warning));
    // Seconds are beats * 60 / bpm to two decimals: 96 beats at 128 BPM print 45.00 s.
    if (report.bpm && report.lengthBeats) {
        std::fprintf(out, "length: %g beats at %g BPM, %.2f s\n", static_cast<double>(*report.lengthBeats),
                     static_cast<double>(*report.bpm),
                     static_cast<double>(*report.lengthBeats) * 60.0 / static_cast<double>(*report.bpm));
        std::fprintf(out, "clips per track:");
        // Tracks are numbered from 0; every entry but the last is followed by a comma, and the
        // last ends the line.
        for (size_t track = 0; track < report.clipsPerTrack.size(); ++track) {
            std::fprintf(out, " %zu: %d%s", track, report.clipsPerTrack[track],
                         track + 1 < report.clipsPerTrack.size() ? "," : "\n");
        }
    } else if (report.interruptedBy != 0) {
        // An interrupted check and a demo that cannot play both lack a length and are told apart
        // here.
        std::fprintf(out, "length: unknown, the check was interrupted\n");
    } else {
        std::fprintf(out, "length: unknown, the demo cannot play\n");
    }
    switch (report.music) {
    case MusicCheck::NotChecked:
        break;
    case MusicCheck::Missing:
        std::fprintf(out, "music: none, there is no %s: the demo plays silent\n", MusicFile);
        break;
    case MusicCheck::Refused:
        std::fprintf(out, "music: %s cannot be played: the demo plays silent\n", MusicFile);
        break;
    case MusicCheck::Playable:
        // A playable file without a known duration prints 0.00 s.
        std::fprintf(out, "music: %.2f s (%s)\n", report.musicSeconds.value_or(0.0), MusicFile);
        break;
    }
    std::string beats;
    for (float beat : report.frameBeats) {
        beats += (beats.empty() ? "" : ", ") + FormatNumber(beat);
    }
    // With no frames the line is just "frames drawn: 0".
    std::fprintf(out, "frames drawn: %zu%s%s\n", report.frameBeats.size(), beats.empty() ? "" : ", at beats ",
                 beats.c_str());
    std::fprintf(out, "classes used:");
    bool first = true;
    for (const auto& [className, count] : report.classes) {
        // Class names are not part of a finding line, so each is escaped here on its own.
        std::fprintf(out, "%s \"%s\" %d", first ? "" : ",", TerminalText(className).c_str(), count);
        first = false;
    }
    std::fprintf(out, "\n");
    // The interruption is written both on the length line and again at the very end.
    if (report.interruptedBy != 0) {
        std::fprintf(out, "interrupted by %s: the check did not finish\n", SignalName(report.interruptedBy));
    }
}
