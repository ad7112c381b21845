#pragma once

#include "render/MeshNode.h"

// "Static Mesh": geometry embedded in the document, set once by the loader.
class StaticMeshNode : public MeshNode {
public:
    ~StaticMeshNode() override = default;

    // Holds the mesh (releasing the previous one) and tells the dependants.
    void SetMesh(const std::shared_ptr<Mesh>& newMesh);
};
