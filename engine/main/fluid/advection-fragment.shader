:name "fluid-advection"
:global float gFluidDeltaTime
:global float gFluidDissipation
:global sampler2D gFluidVelocity3
:global sampler2D gFluidColor
:input vec2 vFluidUV
:output vec4 GBufferTargetA
// Step 7 of the fluid, drawn twice: semi-Lagrangian advection. Each texel
// looks back along the projected velocity gFluidVelocity3 (texture widths
// per beat) by gFluidDeltaTime beats and takes what gFluidColor held there,
// bilinearly filtered; beyond the edge the edge texel repeats. The engine
// points gFluidColor at velocity3 for the velocity (into velocity1) and at
// the dye for the dye (into color2), so both move with the same flow.
// gFluidDissipation is what remains after one beat: the value is multiplied
// by gFluidDissipation ^ gFluidDeltaTime (0.5 halves it every beat, 1 keeps
// it, 0 clears it at the first step; clamped to 0 to 1). A step of 0 beats,
// a negative one or NaN moves and fades nothing.

SHADER {
  float dt = gFluidDeltaTime > 0.0 ? gFluidDeltaTime : 0.0;
  float remains = gFluidDissipation > 0.0 ? min(gFluidDissipation, 1.0) : 0.0;
  float fade = dt > 0.0 ? (remains > 0.0 ? exp2(dt * log2(remains)) : 0.0) : 1.0;
  // Midpoint back-trace: it follows curved streamlines more closely than
  // one straight step back.
  vec2 halfway = vFluidUV - 0.5 * dt * texture(gFluidVelocity3, vFluidUV).xy;
  vec2 from = vFluidUV - dt * texture(gFluidVelocity3, halfway).xy;
  GBufferTargetA = texture(gFluidColor, from) * fade;
}
