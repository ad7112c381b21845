#pragma once

// Where a GL driver the engine runs on needs something other than the plain
// way to do a thing, one named flag each, with the reason beside it. Code that
// steps around a driver reads its flag here instead of deciding for itself,
// so the list below is every work-around there is.
//
// The set is fixed when the process starts: each work-around is core GL 4.5
// that every driver runs correctly, so none waits for the driver to be known,
// and the generated shader texts are the same on every machine. Tests turn a
// flag off to run the plain path and put it back.
struct DriverQuirks {
    // Mesa's use tracking gives up on an unsized array of an anonymous storage
    // block indexed with a run-time value (items[gl_VertexID]) and reports the
    // block referenced by no stage, so reflection would never bind it. Through
    // an instance name the whole block counts as used, so the shader builder
    // gives every storage block one and stubs reach the array through it.
    bool storageBlocksNeedInstanceName = true;
    // Mesa copies a framebuffer into a pack buffer on its fast path, a texture
    // image on a slow generic one (several times the cost on llvmpipe), so a
    // pixel pack buffer reads a texture through a framebuffer of its own with
    // glReadPixels rather than with glGetTextureImage.
    bool packReadsThroughFrameBuffer = true;
};

// The set in force for the whole process.
extern DriverQuirks TheDriverQuirks;
