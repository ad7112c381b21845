/*
 * Watches the working folder and its stub folder for edits during windowed play. Each TakeChanges
 * drains the platform watcher's list of changed paths: an edited stub file is read into the shader
 * library under its key at once, and an edited demo.lumo is loaded and prepared as a complete new
 * production. That production is returned only when it can play; otherwise an error is logged and
 * the caller keeps the running one.
 */
#include "programs/player/LiveReload.h"

#include "document/DocumentLimits.h"
#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "session/StartUp.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/ShaderLimits.h"
#include "system/File.h"
#include "system/Log.h"

#include <string_view>

namespace {
// The watcher's paths are relative to folder, so they are compared against these prefixes and
// names.
constexpr std::string_view StubFolder = EngineStubFolder;
constexpr std::string_view StubSuffix = ".shader";
constexpr std::string_view DemoFile = "demo.lumo";
constexpr const char* NotSwapped = "The edited demo.lumo is not swapped in: the running production plays on";
} // namespace

// A trailing '/' is added so folder + a relative path joins correctly; an empty folder stays
// empty.
LiveReload::LiveReload(const std::string& folder)
    : folder(folder.empty() || folder.back() == '/' ? folder : folder + "/"),
      watcher(Platform::FileWatcher::Create(folder, {std::string(StubFolder)})) {
    if (!watcher) {
        LOG_WARNING("Live reload is off: edited stubs and demo.lumo are not picked up");
    }
}

LiveReload::Changes LiveReload::TakeChanges() {
    Changes taken;
    if (!watcher) {
        return taken;
    }
    bool demoEdited = false;
    for (const std::string& path : watcher->TakeChanges()) {
        // Only an exact match counts, and several notifications for demo.lumo in one take lead to
        // a single load.
        if (path == DemoFile) {
            demoEdited = true;
        } else if (path.starts_with(StubFolder) && path.ends_with(StubSuffix) &&
                   path.size() > StubFolder.size() + StubSuffix.size()) {
            // Keyed like the start-up walk keys it: the path below the stub
            // folder without the suffix.
            ReloadStub(path,
                       path.substr(StubFolder.size(), path.size() - StubFolder.size() - StubSuffix.size()));
            // Set even when the read then fails, because the file was still touched.
            taken.filesRead = true;
        }
    }
    // Stubs first: the edited document then builds with the edited stubs.
    if (demoEdited) {
        taken.production = LoadEditedDemo();
        taken.filesRead = true;
    }
    return taken;
}

void LiveReload::ReloadStub(const std::string& relativePath, const std::string& key) {
    if (!TheShaderLibrary) {
        return;
    }
    // The read is capped at the stub text limit; on failure the library keeps the text it had.
    System::FileBuffer buffer = System::ReadFile(folder + relativePath, ShaderLimits::MaxStubTextBytes);
    if (!buffer) {
        // ReadFile has said why; the library keeps the text it had.
        return;
    }
    LOG_INFO("Stub edited: %s", key.c_str());
    TheShaderLibrary->Set(key, std::string(buffer.View()));
}

std::unique_ptr<DemoProduction> LiveReload::LoadEditedDemo() {
    const std::string path = folder + std::string(DemoFile);
    // The document read is capped by the document size limit.
    System::FileBuffer file = System::ReadFile(path, DocumentLimits::MaxDocumentBytes);
    if (!file) {
        LOG_ERROR("%s", NotSwapped);
        return nullptr;
    }
    // Text up to the first 0 byte, as at start-up.
    std::shared_ptr<Document> document = LoadDocument(std::string(file.data.get()));
    if (!document) {
        LOG_ERROR("The edited demo.lumo holds no document: the running production plays on");
        return nullptr;
    }
    auto production = std::make_unique<DemoProduction>();
    // The new production is fully prepared beside the running one; on failure it is freed here and
    // the running one is left untouched.
    if (!PrepareDemoProduction(std::move(document), "the edited demo cannot play", *production)) {
        LOG_ERROR("%s", NotSwapped);
        return nullptr;
    }
    return production;
}
