// Names from a production in lumo-check's reports: any byte may be in them,
// and neither report may pass on what a strict JSON parser refuses or what a
// terminal takes as a line break or an escape sequence.

#include "programs/check/ReportText.h"

#include "support/ChildProcess.h"
#include "support/SystemFiles.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct HostileName {
    const char* what;
    std::string text;
    std::string json;     // ValidUtf8's result
    std::string terminal; // TerminalText's result
};

const std::vector<HostileName>& HostileNames() {
    static const std::vector<HostileName> names = {
        {"plain ASCII", "Camera", "Camera", "Camera"},
        {"well-formed non-ASCII", "Kamera \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA5",
         "Kamera \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA5", "Kamera \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA5"},
        {"a lone 0xFF",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "a\\xFFb"},
        {"a stray continuation byte", "\x80", "\xEF\xBF\xBD", "\\x80"},
        {"a cut sequence at the end", "x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD", "x\\xE2\\x82"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\xC0\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\\xF4\\x90\\x80\\x80"},
        {"a forged report line", "x\ndemo.lumo: error: forged", "x\ndemo.lumo: error: forged",
         "x\\x0Ademo.lumo: error: forged"},
        {"a colour escape", "\x1B[31mred\x1B[0m", "\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
        {"carriage return, tab, DEL", "a\rb\tc\x7F", "a\rb\tc\x7F", "a\\x0Db\\x09c\\x7F"},
        {"a C1 control sequence introducer",
         "\xC2\x9B"
         "31m",
         "\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},
        {"a backslash", "a\\x41", "a\\x41", "a\\x41"},
    };
    return names;
}

TEST(ReportText, HostileNamesBecomeValidUtf8AndHarmlessText) {
    for (const HostileName& name : HostileNames()) {
        EXPECT_EQ(ValidUtf8(name.text), name.json) << name.what;
        EXPECT_EQ(TerminalText(name.text), name.terminal) << name.what;
    }
}

std::string ReadHostileFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when every byte of text is printable UTF-8 or a line break: no other
// control character, no C1 control, nothing malformed.
bool IsHarmlessText(const std::string& text) {
    if (ValidUtf8(text) != text) {
        return false;
    }
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            return false;
        }
        if (byte == 0xC2 && at + 1 < text.size() && static_cast<uint8_t>(text[at + 1]) <= 0x9F) {
            return false;
        }
    }
    return true;
}

// A production whose folder, node names, class name, slot name and stub
// parameter name hold every hostile name at once; lumo-check's four reports
// on it must parse strictly (JSON) or hold nothing a terminal acts on (text),
// and no line of the text report may be forged.
TEST(ReportText, LumoChecksReportsOfAHostileProductionAreSafe) {
    const fs::path root = MakeTemporaryFolder("lumo-check-hostile-");
    ASSERT_FALSE(root.empty());
    const fs::path folder = root / "f\xFF\x1B[31m\nx";
    fs::create_directories(folder);
    fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine", folder / "engine", fs::copy_options::recursive);

    // The names go into the document as JSON text: control characters as
    // escapes, other bytes raw.
    std::string hostile;
    for (const HostileName& name : HostileNames()) {
        for (char c : name.text) {
            const auto byte = static_cast<uint8_t>(c);
            if (c == '"' || c == '\\') {
                hostile += std::string("\\") + c;
            } else if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
                hostile += escape;
            } else {
                hostile += c;
            }
        }
    }
    std::ofstream(folder / "loading.lumo", std::ios::binary)
        << R"({"nodes": [{"node": "Properties", "id": 2}, {"node": "Movie", "id": 3},
        {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";
    std::ofstream(folder / "demo.lumo", std::ios::binary)
        << R"({"nodes": [{"node": "Properties", "id": 1, "name": ")" << hostile << R"("},
        {"node": "Camra)"
        << hostile << R"(", "id": 5, "name": ")" << hostile << R"("},
        {"node": "Movie", "id": 3, "name": ")"
        << hostile << R"(", "slots": {"clips)" << hostile << R"(": {"connect": [1]}}},
        {"node": "Document", "id": 4, "slots": {"properties": {"connect": 1}, "movie": {"connect": 3}}}]})";
    // A parameter of the solid material's stub names a slot of --classes.
    const fs::path stub = folder / "engine" / "main" / "material" / "solid" / "solidPass-fragment.shader";
    std::string stubText = ReadHostileFile(stub);
    const size_t firstParameter = stubText.find(":param");
    ASSERT_NE(firstParameter, std::string::npos);
    stubText.insert(firstParameter, ":param float evil\xFF\x1B[31m\xC2\x9B\r\n");
    std::ofstream(stub, std::ios::binary | std::ios::trunc) << stubText;

    const std::vector<std::vector<std::string>> runs = {
        {"--frames", "0"}, {"--frames", "0", "--json"}, {"--classes"}, {"--classes", "--json"}};
    for (const std::vector<std::string>& extra : runs) {
        const bool json = extra.back() == "--json";
        ChildProcessOptions options;
        options.program = LUMO_CHECK_PATH;
        options.arguments = {folder.string()};
        options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
        options.outputPath = (root / "report.txt").string();
        options.limitSeconds = 120;
        const ChildProcessResult result = RunChildProcess(options);
        const std::string& report = result.output;
        SCOPED_TRACE(extra.front() + (json ? " --json" : ""));
        ASSERT_TRUE(result.finished);
        ASSERT_FALSE(report.empty());
        if (json) {
            rapidjson::Document parsed;
            parsed.Parse<rapidjson::kParseValidateEncodingFlag>(report.c_str(), report.size());
            EXPECT_FALSE(parsed.HasParseError())
                << rapidjson::GetParseError_En(parsed.GetParseError()) << " at " << parsed.GetErrorOffset();
        } else {
            EXPECT_TRUE(IsHarmlessText(report)) << report;
            EXPECT_EQ(report.find("\ndemo.lumo: error: forged"), std::string::npos) << report;
        }
        // Each report shows the hostile names, escaped, so they still tell
        // which node or slot is meant.
        if (extra.front() == "--classes") {
            EXPECT_NE(
                report.find(json ? "evil\xEF\xBF\xBD\\u001B[31m\xC2\x9B" : "evil\\xFF\\x1B[31m\\xC2\\x9B"),
                std::string::npos)
                << report;
        } else {
            EXPECT_NE(report.find("Camra"), std::string::npos) << report;
            EXPECT_NE(report.find(json ? "a\xEF\xBF\xBD"
                                         "b"
                                       : "a\\xFFb"),
                      std::string::npos)
                << report;
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

} // namespace
