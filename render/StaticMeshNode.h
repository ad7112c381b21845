#pragma once

#include "render/MeshNode.h"

// "Static Mesh": geometry embedded in the document, set once by the loader.
class StaticMeshNode : public MeshNode {
public:
    ~StaticMeshNode() override = default;

    // Holds the mesh (releasing the previous one) and tells the dependants.
    void SetMesh(const std::shared_ptr<Mesh>& newMesh);
};

// Vertex or index data of one embedded mesh larger than this is refused: no
// real document comes near it, and a count made up by a broken document must
// not make the loader allocate gigabytes of zeros. All the payloads of one
// document together are bounded by its PayloadBudget.
constexpr int64_t MaxMeshPayloadBytes = int64_t(256) << 20;
