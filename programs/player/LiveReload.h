#pragma once

#include "platform/Platform.h"
#include "session/DemoProduction.h"

#include <memory>
#include <string>

// The windowed player's live reload. Stub files edited below the stub folder
// go into the engine's shader library at once, so every pass using them
// rebuilds through its messages; an edited demo.lumo is loaded beside the
// running production and handed over only when the player can play it.
// Changes come from the system's file notifications: a quiet folder costs
// one read that returns nothing per frame.
class LiveReload {
public:
    // Watches the documents in folder (the working folder) and its stub
    // folder, "engine/main/", with everything below it: nothing else below
    // folder. Without notifications (logged) nothing is reloaded.
    explicit LiveReload(const std::string& folder);

    struct Changes {
        // A stub or demo.lumo was read: the call may have taken a while (a
        // big document takes long to load).
        bool filesRead = false;
        // The production of an edited "demo.lumo", ready to play, or null:
        // no edit, or one the player cannot play (logged, the running
        // production plays on).
        std::unique_ptr<DemoProduction> production;
    };
    // Takes the changes since the last call. Edited ".shader" files below
    // "engine/main/" are read into TheShaderLibrary, then an edited
    // demo.lumo is loaded.
    Changes TakeChanges();

private:
    void ReloadStub(const std::string& relativePath, const std::string& key);
    std::unique_ptr<DemoProduction> LoadEditedDemo();

    std::string folder;
    std::unique_ptr<Platform::FileWatcher> watcher;
};
