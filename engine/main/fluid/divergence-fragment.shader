:name "fluid-divergence"
:global vec2 gRenderTargetSizeRecip
:global sampler2D gFluidVelocity2
:output vec4 GBufferTargetA
// Step 3 of the fluid: how much the velocity after confinement,
// gFluidVelocity2, flows out of each texel, into the divergence texture's red
// channel, per beat. The field is a closed box: beyond an edge the velocity
// across that edge is mirrored, so the pressure solve pushes the flow back
// from the walls instead of letting it leave.

SHADER {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(gFluidVelocity2, 0) - 1;
  vec2 centre = texelFetch(gFluidVelocity2, texel, 0).xy;
  float left = texel.x > 0 ? texelFetch(gFluidVelocity2, texel - ivec2(1, 0), 0).x : -centre.x;
  float right = texel.x < last.x ? texelFetch(gFluidVelocity2, texel + ivec2(1, 0), 0).x : -centre.x;
  float below = texel.y > 0 ? texelFetch(gFluidVelocity2, texel - ivec2(0, 1), 0).y : -centre.y;
  float above = texel.y < last.y ? texelFetch(gFluidVelocity2, texel + ivec2(0, 1), 0).y : -centre.y;
  float divergence = ((right - left) + (above - below)) / (2.0 * gRenderTargetSizeRecip.x);
  GBufferTargetA = vec4(divergence, 0.0, 0.0, 1.0);
}
