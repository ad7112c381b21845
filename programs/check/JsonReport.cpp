/*
 * Writes the whole report as one pretty-printed JSON object built in memory, then prints it at
 * once. Findings become an array of objects whose optional keys appear only when set; the summary
 * holds counts, the length when known, music, drawn beats, the interrupting signal and the classes
 * used. Every string that comes from the production passes through ValidUtf8 first, while fixed
 * ASCII words such as level names are written directly.
 */
#include "programs/check/JsonReport.h"

#include "programs/check/ReportText.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <string>

namespace {

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Every string of the report may hold bytes from the production.
void WriteString(JsonWriter& writer, const std::string& text) {
    // The explicit length keeps any zero byte inside the text instead of cutting the string there.
    const std::string valid = ValidUtf8(text);
    writer.String(valid.c_str(), static_cast<rapidjson::SizeType>(valid.size()));
}

// All three keys are always written; an unknown class or a missing name appears as "".
void WriteNode(JsonWriter& writer, const FindingNode& node) {
    writer.StartObject();
    writer.Key("id");
    writer.Int64(node.id);
    writer.Key("class");
    WriteString(writer, node.className);
    writer.Key("name");
    WriteString(writer, node.name);
    writer.EndObject();
}

} // namespace

void WriteJson(const CheckReport& report, FILE* out) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("folder");
    WriteString(writer, report.folder);
    writer.Key("findings");
    writer.StartArray();
    for (const Finding& finding : report.findings) {
        writer.StartObject();
        writer.Key("level");
        // LevelName returns fixed ASCII, so it skips ValidUtf8.
        writer.String(LevelName(finding.level));
        writer.Key("source");
        WriteString(writer, finding.source);
        if (finding.node) {
            writer.Key("node");
            WriteNode(writer, *finding.node);
        }
        if (finding.within) {
            writer.Key("within");
            WriteNode(writer, *finding.within);
        }
        if (!finding.stub.empty()) {
            writer.Key("stub");
            WriteString(writer, finding.stub);
        }
        if (finding.line > 0) {
            writer.Key("line");
            writer.Int(finding.line);
        }
        if (finding.byte) {
            writer.Key("byte");
            writer.Uint64(*finding.byte);
        }
        if (finding.beat) {
            writer.Key("beat");
            writer.Double(static_cast<double>(*finding.beat));
        }
        writer.Key("message");
        WriteString(writer, finding.message);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("summary");
    writer.StartObject();
    writer.Key("errors");
    writer.Int(report.Count(LogLevel::Error));
    writer.Key("warnings");
    writer.Int(report.Count(LogLevel::Warning));
    // Length keys need both values; lengthSeconds is beats * 60 / bpm, so 128 beats at 120 BPM
    // give 64. clipsPerTrack is written only here.
    if (report.bpm && report.lengthBeats) {
        writer.Key("bpm");
        writer.Double(static_cast<double>(*report.bpm));
        writer.Key("lengthBeats");
        writer.Double(static_cast<double>(*report.lengthBeats));
        writer.Key("lengthSeconds");
        writer.Double(static_cast<double>(*report.lengthBeats) * 60.0 / static_cast<double>(*report.bpm));
        writer.Key("clipsPerTrack");
        writer.StartArray();
        for (int clips : report.clipsPerTrack) {
            writer.Int(clips);
        }
        writer.EndArray();
    }
    // Left out when the music was not checked; otherwise exactly one of three words.
    if (report.music != MusicCheck::NotChecked) {
        writer.Key("music");
        writer.String(report.music == MusicCheck::Missing   ? "missing"
                      : report.music == MusicCheck::Refused ? "refused"
                                                            : "playable");
    }
    if (report.musicSeconds) {
        writer.Key("musicSeconds");
        writer.Double(*report.musicSeconds);
    }
    // Always present, as an empty array when no frame was drawn.
    writer.Key("frameBeats");
    writer.StartArray();
    for (float beat : report.frameBeats) {
        writer.Double(static_cast<double>(beat));
    }
    writer.EndArray();
    // interruptedBy holds a signal number, written as its name.
    if (report.interruptedBy != 0) {
        writer.Key("interrupted");
        writer.String(SignalName(report.interruptedBy));
    }
    writer.Key("classes");
    writer.StartObject();
    // Each class name becomes a key, through WriteString like every other production name.
    for (const auto& [className, count] : report.classes) {
        WriteString(writer, className);
        writer.Int(count);
    }
    writer.EndObject();
    // The first EndObject closes summary, the second closes the root.
    writer.EndObject();
    writer.EndObject();
    std::fprintf(out, "%s\n", buffer.GetString());
}
