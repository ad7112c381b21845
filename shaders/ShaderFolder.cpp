#include "shaders/ShaderFolder.h"

#include "shaders/ShaderLibrary.h"
#include "system/File.h"
#include "system/Log.h"

#include <string_view>
#include <vector>

namespace {

constexpr std::string_view StubSuffix = ".shader";
// A link back up the tree would otherwise recurse until paths grow too long.
constexpr int MaxFolderDepth = 32;

void LoadShaderFolderLevel(const std::string& folder, size_t keyStart, int depth, ShaderLibrary& library) {
    if (depth > MaxFolderDepth) {
        LOG_ERROR("Shader folder nested too deeply, skipped: %s", folder.c_str());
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
            System::FileBuffer buffer = System::ReadFile(entry);
            if (!buffer) {
                continue;
            }
            library.Set(key, std::string(buffer.View()));
            continue;
        }
        // Anything else is taken for a folder; a plain file fails to list
        // and is reported by the listing.
        LoadShaderFolderLevel(entry + "/", keyStart, depth + 1, library);
    }
}

} // namespace

void LoadShaderFolder(const std::string& folder, ShaderLibrary& library) {
    const std::string top = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    LoadShaderFolderLevel(top, top.size(), 0, library);
}

void LoadShaderFolder(const std::string& folder) {
    if (!TheShaderLibrary) {
        LOG_ERROR("No shader library to load into: %s", folder.c_str());
        return;
    }
    LoadShaderFolder(folder, *TheShaderLibrary);
}
