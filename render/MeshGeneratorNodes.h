#pragma once

#include "document/GeneratedMemoryBudget.h"
#include "graph/ValueSlot.h"
#include "render/MeshGenerators.h"
#include "render/MeshNode.h"

#include <string>

// Common frame of the procedural mesh nodes. The first Update creates the
// node's mesh; every later Operate refills that same Mesh object, so holders
// of the handle see the new geometry. Operate runs only after an input was
// reconnected or changed its value: HandleMessage then clears `evaluated` and
// tells the dependants (OutputChanged), once per change.
//
// What the mesh costs the process (GeneratedMeshCharge: three times its buffers) is
// charged to the budget of the node's document (GeneratedMemoryBudget) before
// anything is built: a mesh that would go over
// it is not built, the node's mesh is emptied (it draws nothing) and one
// Error names the node; the Error is not repeated until a mesh fits again.
class GeneratorMeshNode : public MeshNode {
public:
    ~GeneratorMeshNode() override;

    // Plans the mesh, charges the budget, builds the arrays (Generate) and
    // uploads them into the mesh. Without the graphics device the mesh is
    // created but stays empty (logged).
    void Operate() override;
    void HandleMessage(const NodeMessage& message) override;

    // Bytes of the budget the node's mesh holds now.
    uint64_t ChargedBytes() const { return share.Bytes(); }

protected:
    // What a build for the current inputs makes, found without building it.
    struct MeshPlan {
        int resolution = 0; // as the builder takes it; 0 where there is none
        MeshCounts counts;
        int64_t vertexBytes = FullVertexBytes;
    };
    // Reads the inputs that decide the mesh's size (once per Operate).
    virtual MeshPlan Plan() = 0;
    // The vertex and index arrays for the plan and the other current inputs.
    virtual MeshArrays Generate(const MeshPlan& plan) = 0;

    // Reads a "Resolution" input (see ChooseResolution). Asking for more than
    // largest logs one Warning naming the node when the clamping starts; it is
    // not repeated while the input stays out of range.
    int ReadResolution(const ValueSlot<float>& slot, int largest);

    // "Geosphere" or "Geosphere \"name\"", for log lines.
    std::string Label() const;

private:
    bool clampReported = false;
    bool overBudgetReported = false;
    GeneratedMemoryShare share;
};

// "Cube": a box spanning -SizeX..SizeX, -SizeY..SizeY, -SizeZ..SizeZ (half
// extents; all 0 by default, a degenerate but complete mesh), 4 vertices per
// face, 24 vertices and 36 indices.
class CubeMeshNode : public GeneratorMeshNode {
public:
    ~CubeMeshNode() override;

    ValueSlot<float> sizeX{
        this,
        "SizeX",
        {.meaning = "half the box's width (x from −SizeX to SizeX); at the default 0 the box is flat"}};
    ValueSlot<float> sizeY{this, "SizeY", {.meaning = "half its height"}};
    ValueSlot<float> sizeZ{this, "SizeZ", {.meaning = "half its depth"}};

protected:
    MeshPlan Plan() override;
    MeshArrays Generate(const MeshPlan& plan) override;
};

// "HalfCube": the top and the +X and +Z sides of a unit cube standing on
// y = 0; positions and normals only. No inputs.
class HalfCubeMeshNode : public GeneratorMeshNode {
public:
    ~HalfCubeMeshNode() override;

protected:
    MeshPlan Plan() override;
    MeshArrays Generate(const MeshPlan& plan) override;
};

// "Geosphere": a tetrahedron whose faces are split 2^Resolution times per
// edge and pushed onto a sphere of radius Size; Flatten 1 keeps them flat.
class GeosphereMeshNode : public GeneratorMeshNode {
public:
    GeosphereMeshNode();
    ~GeosphereMeshNode() override;

    ValueSlot<float> resolution{
        this,
        "Resolution",
        {.meaning = "each face of a tetrahedron is cut 2^Resolution times per edge (0 to 12)"}};
    ValueSlot<float> size{this, "Size", {.meaning = "radius"}};
    ValueSlot<float> flatten{
        this, "Flatten", {.meaning = "0 is a sphere, 1 the flat tetrahedron, between is between"}};

protected:
    MeshPlan Plan() override;
    MeshArrays Generate(const MeshPlan& plan) override;
};

// "Plane": the square -Size..Size in the XZ plane facing +Y, split
// 2^Resolution times per side, quads in Morton order.
class PlaneMeshNode : public GeneratorMeshNode {
public:
    PlaneMeshNode();
    ~PlaneMeshNode() override;

    ValueSlot<float> resolution{
        this, "Resolution", {.meaning = "cut into 2^Resolution × 2^Resolution squares (0 to 12)"}};
    ValueSlot<float> size{
        this, "Size", {.meaning = "half its side: x and z run from −Size to Size, at y = 0, facing up"}};

protected:
    MeshPlan Plan() override;
    MeshArrays Generate(const MeshPlan& plan) override;
};

// "PolarSphere": a latitude-longitude sphere of radius Size with Resolution
// rows (at least 3) and twice as many columns, the last repeating the first.
class PolarSphereMeshNode : public GeneratorMeshNode {
public:
    PolarSphereMeshNode();
    ~PolarSphereMeshNode() override;

    ValueSlot<float> resolution{
        this, "Resolution", {.meaning = "rows of latitude (3 to 4939), twice as many columns"}};
    ValueSlot<float> size{this, "Size", {.meaning = "radius"}};

protected:
    MeshPlan Plan() override;
    MeshArrays Generate(const MeshPlan& plan) override;
};
