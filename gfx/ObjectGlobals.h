#pragma once

#include "gfx/GlobalShaderParameters.h"
#include "math/Matrix.h"

#include <memory>

// The record one drawable draws with, in two parts: the four matrices it
// derives for itself (named like the record's fields), over a record it
// shares with its parent and so, usually, with the whole walk. A walk thus
// hands 256 bytes from parent to child instead of a copy of the whole record
// with its texture handles. Fields a pass writes into the record for a
// drawable (a fluid's textures) go into a copy of the shared record made at
// that moment, which the drawable's children then share in turn.
struct ObjectGlobals {
    // shared must outlive this; world is the parent's world matrix, and the
    // other three matrices are the identity until computed.
    ObjectGlobals(const GlobalShaderParameters& shared, const Matrix& world)
        : gWorld(world), shared(&shared) {}

    // Starts over for another drawable, as the constructor does, keeping the
    // storage: a walk reuses one object for all its drawables.
    void Reset(const GlobalShaderParameters& newShared, const Matrix& world);

    // Everything but the four matrices is read from here.
    const GlobalShaderParameters& Shared() const { return changed ? *changed : *shared; }
    // The record to write into: the copy, made by the first call.
    GlobalShaderParameters& Change();

    Matrix gWorld;
    Matrix gView;
    Matrix gTransformation;
    Matrix gSkylightTransformation;

private:
    const GlobalShaderParameters* shared;
    std::unique_ptr<GlobalShaderParameters> changed;
};

// The bytes of uniform index (0 to 37): the object's own matrix for the four
// it holds, the shared record's field for the others; null for any other
// index.
const void* GlobalUniformData(const ObjectGlobals& globals, int index);
