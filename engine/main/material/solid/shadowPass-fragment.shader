:name "shadowPass-fragment"
:output vec4 GBufferTargetA
// The fragment half of the engine's shadow pass: what counts is the depth the
// rasteriser writes. The shadow map has no colour, and the Z prepass draws
// into the scene's target with colour writes off, so the colour written here
// reaches no pixel; transparent black under the pass's source-alpha blending
// would keep every colour as it was even if it did.

SHADER {
  GBufferTargetA = vec4(0.0);
}
