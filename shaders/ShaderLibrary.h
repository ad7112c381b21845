#pragma once

#include <map>
#include <memory>
#include <string>

class StubNode;

// The engine's stub nodes, one per stub file, keyed by the file's path below
// the stub folder without ".shader" ("postprocess/depth-of-field"). Keys are
// exact: case and extension matter.
class ShaderLibrary {
public:
    ShaderLibrary() = default;
    // Disconnects every slot that still uses a library stub, then releases them.
    ~ShaderLibrary();
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // Creates the stub node for the key if needed, then gives it the text; a
    // different text makes the node analyse it again, an equal one changes nothing.
    void Set(const std::string& key, const std::string& text);
    // The stub for the key; for a key the library does not hold, null and one
    // Error naming the key (a production or the engine asked for a stub file
    // that is not there). Contains asks without reporting.
    std::shared_ptr<StubNode> Get(const std::string& key) const;
    bool Contains(const std::string& key) const { return stubs.count(key) != 0; }

    const std::map<std::string, std::shared_ptr<StubNode>>& GetStubs() const { return stubs; }

private:
    std::map<std::string, std::shared_ptr<StubNode>> stubs;
};

// The engine-wide library: created by engine start-up after the graphics
// device, destroyed at shut-down before it.
extern std::unique_ptr<ShaderLibrary> TheShaderLibrary;
