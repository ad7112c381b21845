#pragma once

#include "graph/Node.h"

struct GlobalShaderParameters;

// What a pass asks of a fluid simulation connected to its "Fluid source",
// "Fluid color target" or "Fluid velo target" slots. The fluid simulation
// node derives from this; until it exists nothing connects there and the
// hooks are never called.
class FluidPassHooks : public Node {
public:
    // Writes the simulation's current textures into the record (gFluidVelocity1
    // to gFluidVelocity3, gFluidColor, gFluidCurl, gFluidDivergence,
    // gFluidPressure), before the pass reads its globals.
    virtual void PublishTextures(GlobalShaderParameters& globals) = 0;
    // Binds the colour framebuffer with a 1024 x 1024 viewport.
    virtual void BindColorTarget() = 0;
    // Binds the velocity framebuffer with a 512 x 512 viewport.
    virtual void BindVelocityTarget() = 0;
    // False when the simulation has no textures (its memory was refused):
    // there is nothing to bind, and passes that would draw into it draw nothing.
    virtual bool HasTextures() const { return true; }
};
