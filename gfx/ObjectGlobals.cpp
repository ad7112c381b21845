/*
 * Implements a drawable's record: four matrices held in the object, every other field read from a
 * shared record until Change copies it.
 */
#include "gfx/ObjectGlobals.h"

void ObjectGlobals::Reset(const GlobalShaderParameters& newShared, const Matrix& world) {
    shared = &newShared;
    // Dropping the copy makes Shared() read newShared again.
    changed.reset();
    gWorld = world;
}

GlobalShaderParameters& ObjectGlobals::Change() {
    if (!changed) {
        // The copy is taken at the first change.
        changed = std::make_unique<GlobalShaderParameters>(*shared);
    }
    return *changed;
}

const void* GlobalUniformData(const ObjectGlobals& globals, int index) {
    // Any index other than the four falls to the record's overload, which returns null when out of
    // range.
    switch (static_cast<GlobalUniform>(index)) {
    case GlobalUniform::gWorld:
        return &globals.gWorld;
    case GlobalUniform::gView:
        return &globals.gView;
    case GlobalUniform::gTransformation:
        return &globals.gTransformation;
    case GlobalUniform::gSkylightTransformation:
        return &globals.gSkylightTransformation;
    default:
        return GlobalUniformData(globals.Shared(), index);
    }
}
