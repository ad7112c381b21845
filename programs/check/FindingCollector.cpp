/*
 * Turns log records into report findings in two steps. While a collector lives it is a Logger
 * sink, and each Warning or Error record becomes a Pending entry holding raw node handles, the
 * source, stub, line and byte. A shader stage's compiler log is split into one entry per message
 * line, each placed on the stub that produced it. Resolve runs later, once the loader's node-to-id
 * map exists: it turns handles into document nodes or library stub keys, sets node and within, and
 * empties the pending list.
 */
#include "programs/check/FindingCollector.h"

#include "graph/Node.h"
#include "render/Pass.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"

namespace {

// The builder stops at a stub's first parameter without a connection.
std::string OpenParameterNote(const void* place, const char* parameter) {
    // The handle is read back as a Node pointer before the dynamic_cast; one that is not a
    // StubNode, or has no metadata, adds no note.
    const auto* stub = dynamic_cast<const StubNode*>(static_cast<const Node*>(place));
    if (!stub || !stub->GetMetadata()) {
        return "";
    }
    return std::string(" Nothing is connected to parameter \"") + parameter + "\" of stub '" +
           stub->GetMetadata()->name + "'.";
}

} // namespace

FindingCollector::FindingCollector() {
    // The sink carries this as its target; copying is deleted, so the pointer removed in the
    // destructor is the one added here.
    Logger::Instance().AddSink(Sink());
}

FindingCollector::~FindingCollector() {
    Logger::Instance().RemoveSink(Sink());
}

void FindingCollector::Resolve(const std::unordered_map<const void*, int64_t>& ids,
                               const DocumentTable& table, std::vector<Finding>& out) {
    // Maps each library stub's address to its key, so a handle that is no document node can still
    // be named as a stub.
    std::unordered_map<const void*, std::string> stubKeys;
    if (TheShaderLibrary) {
        for (const auto& [key, stub] : TheShaderLibrary->GetStubs()) {
            stubKeys[stub.get()] = key;
        }
    }
    for (Pending& logged : pending) {
        Finding finding;
        finding.level = logged.level;
        finding.source = logged.source;
        finding.stub = logged.stub;
        finding.line = logged.line;
        finding.byte = logged.byte;
        finding.message = logged.message;
        std::vector<FindingNode> candidates;
        // Handles run innermost first, so candidates[0] is the innermost document node; a stub
        // handle only fills stub when no document node came before it and the place gave no stub.
        for (const void* node : logged.nodes) {
            if (auto id = ids.find(node); id != ids.end()) {
                candidates.push_back(table.Name(id->second));
            } else if (auto key = stubKeys.find(node); key != stubKeys.end()) {
                if (candidates.empty() && finding.stub.empty()) {
                    finding.stub = key->second;
                }
            }
        }
        // The place's own document id goes last, as the outermost candidate.
        if (logged.documentId) {
            candidates.push_back(table.Name(*logged.documentId));
        }
        // Example: nodes [stub X, pass A] gives stub = X's key and candidates [A], so A becomes
        // within and node stays empty; nodes [pass A, node B] gives node = A.
        if (!candidates.empty() && finding.stub.empty()) {
            finding.node = candidates[0];
        } else if (!candidates.empty()) {
            // A library stub met inside a document node's work.
            finding.within = candidates[0];
        }
        // Looks for the first later candidate with a different id, so the same document node
        // reached twice is not named as its own container.
        for (size_t i = 1; i < candidates.size() && finding.node && !finding.within; ++i) {
            if (candidates[i].id != finding.node->id) {
                finding.within = candidates[i];
            }
        }
        out.push_back(std::move(finding));
    }
    // Cleared so HasProblems turns false and a second Resolve does not repeat findings.
    pending.clear();
}

void FindingCollector::Record(void* target, const LogRecord& record) {
    // target is the collector that Sink() registered.
    static_cast<FindingCollector*>(target)->Add(record);
}

void FindingCollector::Add(const LogRecord& record) {
    // Info is dropped before asErrors is applied, so it is never raised to an error.
    if (muted || record.level == LogLevel::Info) {
        return;
    }
    const LogPlace& place = record.place;
    Pending finding;
    finding.level = asErrors ? LogLevel::Error : record.level;
    finding.source = source;
    finding.message = LogTextToUtf8(record.message);
    // Walks the places from last to first, skipping places without a node; Pending keeps nodes
    // innermost first.
    for (size_t i = record.places.size(); i-- > 0;) {
        if (record.places[i].node) {
            finding.nodes.push_back(record.places[i].node);
        }
    }
    if (place.documentId != LogPlace::NoId) {
        finding.documentId = place.documentId;
    }
    if (place.stub) {
        finding.stub = place.stub;
    }
    finding.line = place.line;
    if (place.byte != LogPlace::NoByte) {
        finding.byte = place.byte;
    }
    // The test comes before the insert: the first record from a source is kept even when it
    // restates, and any kept record marks its source.
    if (place.restates && sourcesWithProblems.count(source)) {
        return;
    }
    sourcesWithProblems.insert(source);
    // The note names the parameter on the innermost node.
    if (place.openParameter && !finding.nodes.empty()) {
        finding.message += OpenParameterNote(finding.nodes[0], place.openParameter);
    }
    // When the compiler's lines were placed, the summarising record itself is not kept.
    if (place.stage && !finding.nodes.empty() && AddCompilerLines(finding, place)) {
        return;
    }
    pending.push_back(std::move(finding));
}

bool FindingCollector::AddCompilerLines(const Pending& logged, const LogPlace& place) {
    // The innermost node must be a Pass with generated source for its lines to be mapped.
    const auto* pass = dynamic_cast<const Pass*>(static_cast<const Node*>(logged.nodes[0]));
    if (!pass || !pass->GetSource()) {
        return false;
    }
    const ShaderSource& source = *pass->GetSource();
    const std::string stage = place.stage;
    // Any stage other than "vertex" uses the fragment spans.
    const std::vector<SourceStubSpan>& spans = stage == "vertex" ? source.vertexSpans : source.fragmentSpans;
    bool any = false;
    for (const ShaderLogLine& message : place.shaderLog) {
        // Each message copies the logged record; line is reset because the generated shader's line
        // is not a stub line.
        Pending finding = logged;
        finding.message = stage + " shader: " + std::string(message.text);
        finding.line = 0;
        bool placed = false;
        for (const SourceStubSpan& span : spans) {
            if (message.line < span.firstLine || message.line >= span.firstLine + span.lineCount) {
                continue;
            }
            std::shared_ptr<Node> stubNode = span.stub.lock();
            const auto* stub = dynamic_cast<const StubNode*>(stubNode.get());
            if (stub && stub->GetMetadata()) {
                const std::vector<int>& lines = stub->GetMetadata()->codeLines;
                size_t index = static_cast<size_t>(message.line - span.firstLine);
                finding.line = index < lines.size() ? lines[index] : 0;
                // The stub goes in front so Resolve treats it as innermost: it fills stub and the
                // pass becomes within.
                finding.nodes.insert(finding.nodes.begin(), stubNode.get());
                placed = true;
            }
            // Only the first span containing the line is looked at.
            break;
        }
        if (!placed) {
            finding.message += " (line " + std::to_string(message.line) + " of the generated " + stage +
                               " shader, outside every stub)";
        }
        pending.push_back(std::move(finding));
        any = true;
    }
    // false only when the stage's log has no messages.
    return any;
}
