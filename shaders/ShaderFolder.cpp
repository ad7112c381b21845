#include "shaders/ShaderFolder.h"

#include "shaders/ShaderLibrary.h"
#include "shaders/ShaderLimits.h"
#include "system/File.h"
#include "system/Log.h"

#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view StubSuffix = ".shader";
// Real nesting this deep is no stub tree; it also bounds the path length.
constexpr int MaxFolderDepth = 32;

// One walk of a stub tree. Symbolic links are followed, but every real folder
// (device and inode) is entered once: links that lead back into the tree
// would otherwise read the same stubs again under ever longer keys, and two
// links to "." double the work at every level.
class ShaderFolderWalk {
public:
    ShaderFolderWalk(size_t keyStart, ShaderLibrary& library) : keyStart(keyStart), library(library) {}

    void Walk(const std::string& folder, int depth) {
        if (depth > MaxFolderDepth) {
            LOG_ERROR("Shader folder nested too deeply, skipped: %s", folder.c_str());
            return;
        }
        // Anything but a folder goes on to the listing, which fails for it
        // and says so.
        System::FileStatus info;
        if (System::StatusOf(folder, info) && info.kind == System::FileKind::Folder &&
            !visited.insert(info.identity).second) {
            revisits.push_back(folder);
            return;
        }
        std::vector<std::string> entries;
        System::ReadFilesInFolder(folder, "*", entries);
        for (const std::string& entry : entries) {
            // Drops "." and ".." and any name that ends with a dot.
            if (entry.empty() || entry.back() == '.') {
                continue;
            }
            if (entry.ends_with(StubSuffix)) {
                const std::string key = entry.substr(keyStart, entry.size() - keyStart - StubSuffix.size());
                System::FileBuffer buffer = System::ReadFile(entry, ShaderLimits::MaxStubTextBytes);
                if (!buffer) {
                    continue;
                }
                library.Set(key, std::string(buffer.View()));
                continue;
            }
            // Other files (the folder's README, notes) are no stubs and no
            // fault: only folders are walked. Anything that cannot be looked
            // at goes on to the listing, which says why it fails.
            System::FileStatus info;
            if (System::StatusOf(entry, info) && info.kind != System::FileKind::Folder) {
                LOG_INFO("Not a stub file, skipped: %s", entry.c_str());
                continue;
            }
            Walk(entry + "/", depth + 1);
        }
    }

    // One line for all the links that led back, however many there were.
    void ReportRevisits() const {
        if (revisits.empty()) {
            return;
        }
        std::string names;
        for (const std::string& folder : revisits) {
            names += names.empty() ? folder : ", " + folder;
        }
        LOG_ERROR("Shader folders reached a second time through links, skipped: %s", names.c_str());
    }

private:
    size_t keyStart;
    ShaderLibrary& library;
    std::set<System::FileIdentity> visited;
    std::vector<std::string> revisits;
};

} // namespace

void LoadShaderFolder(const std::string& folder, ShaderLibrary& library) {
    const std::string top = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    ShaderFolderWalk walk(top.size(), library);
    walk.Walk(top, 0);
    walk.ReportRevisits();
}

void LoadShaderFolder(const std::string& folder) {
    if (!TheShaderLibrary) {
        LOG_ERROR("No shader library to load into: %s", folder.c_str());
        return;
    }
    LoadShaderFolder(folder, *TheShaderLibrary);
}
