#pragma once

#include "graph/Node.h"
#include "graph/TypedSlot.h"
// Complete, not declared: every file that includes this one instantiates
// TypedSlot<Pass>::AcceptsNode, whose cast needs the whole class.
#include "render/Pass.h"

#include <memory>

// The kinds of rendering a scene performs; each picks one pass of a material.
// The numbers are fixed.
enum class PassKind : int { Fluid = 0, Shadow = 1, Solid = 2, ZPostpass = 3 };

// "Material": up to four passes, one per pass kind.
class Material : public Node {
public:
    Material() = default;

    // The pass connected for the kind; null when none is, or for a number
    // that is no kind.
    std::shared_ptr<Pass> GetPass(PassKind kind) const;
    // The same pass without a handle, for a draw: good until the graph changes.
    Pass* PassFor(PassKind kind) const;
    void HandleMessage(const NodeMessage& message) override;

    TypedSlot<Pass> solidPass{
        this, "Solid Pass", {.meaning = "drawn in the solid walk, into the scene's picture"}};
    TypedSlot<Pass> shadowPass{
        this, "Shadow Pass", {.meaning = "drawn into the skylight's shadow map and in the Z prepass"}};
    TypedSlot<Pass> zPostpass{this,
                              "Z Postpass",
                              {.meaning = "drawn after the solid walk, into the picture with the scene's "
                                          "depth as a texture (`gDepthBufferSource`); main target only"}};
    TypedSlot<Pass> fluidPass{
        this, "Fluid Pass", {.meaning = "drawn in the fluid walk, into the fluid its pass targets"}};

private:
    // The slot of the kind; null for a number that is no kind.
    const TypedSlot<Pass>* SlotFor(PassKind kind) const;
};
