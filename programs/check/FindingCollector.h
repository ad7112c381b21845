#pragma once

#include "programs/check/DocumentTable.h"
#include "programs/check/Finding.h"
#include "system/Logger.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// A log sink for as long as it lives: every record at Warning or Error
// becomes a finding, placed by the record's fields (its place and the
// driver's messages it carries), never by reading the line's text. Findings
// wait until Resolve names their nodes.
class FindingCollector {
public:
    FindingCollector();
    ~FindingCollector();
    FindingCollector(const FindingCollector&) = delete;
    FindingCollector& operator=(const FindingCollector&) = delete;

    // The source of what is logged from now on ("demo.lumo", …).
    std::string source;
    // Nothing logged is a finding while set.
    bool muted = false;
    // Warnings count as Errors: what is met is a failure for the player
    // whatever level it was logged at.
    bool asErrors = false;

    // Names the pending findings' nodes by the loader's ids (graph node to
    // document id) and the document's table; pending ones go into out.
    void Resolve(const std::unordered_map<const void*, int64_t>& ids, const DocumentTable& table,
                 std::vector<Finding>& out);

    bool HasProblems() const { return !pending.empty(); }

private:
    // A record at Warning or Error with where the engine was; node handles
    // are only compared, never followed, once the line is written.
    struct Pending {
        LogLevel level = LogLevel::Error;
        std::string source;
        std::vector<const void*> nodes; // innermost first
        std::optional<int64_t> documentId;
        std::string stub;
        int line = 0;
        std::optional<uint64_t> byte;
        std::string message;
    };

    static void Record(void* target, const LogRecord& record);
    LogSink Sink() { return LogSink{this, &FindingCollector::Record}; }
    void Add(const LogRecord& record);
    // One finding per message of the driver's log of a stage that did not
    // compile, each on the stub and line its generated line came from; false
    // when there is none to place that way.
    bool AddCompilerLines(const Pending& logged, const LogPlace& place);

    std::vector<Pending> pending;
    // Sources a problem was found in: a record that only restates an earlier
    // failure is a finding only where none was.
    std::set<std::string> sourcesWithProblems;
};
