#pragma once

#include "graph/Node.h"

#include <memory>

class Mesh;

// Base of the nodes that supply geometry to drawables. The mesh is null until
// the node first produces one; consumers read it directly.
class MeshNode : public Node {
public:
    const std::shared_ptr<Mesh>& GetMesh() const { return mesh; }

protected:
    std::shared_ptr<Mesh> mesh;
};
