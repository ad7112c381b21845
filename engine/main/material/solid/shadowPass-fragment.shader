:name "shadowPass-fragment"
:output vec4 GBufferTargetA
// The fragment half of the engine's shadow pass: what counts is the depth the
// rasteriser writes. The shadow map has no colour, but the Z prepass draws
// into the scene's colour target too, and a fragment stub that wrote nothing
// would leave undefined colour there. The pass blends with source alpha, so
// transparent black keeps every colour exactly as it was.

SHADER {
  GBufferTargetA = vec4(0.0);
}
