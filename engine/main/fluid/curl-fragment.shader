:name "fluid-curl"
:global vec2 gRenderTargetSizeRecip
:global sampler2D gFluidVelocity1
:output vec4 GBufferTargetA
// Step 1 of the fluid: the curl (rotation) of the current velocity,
// gFluidVelocity1, into the curl texture's red channel, in radians per beat
// times two (a fluid turning as a whole at one turn per beat has a curl of
// 4 pi). Central differences over one texel, gRenderTargetSizeRecip wide;
// beyond the edge the edge texel repeats. Velocities are read limited to 32
// texture widths per beat, so the result stays finite in half floats.

vec2 fluidCurlVelocity(ivec2 texel) {
  ivec2 last = textureSize(gFluidVelocity1, 0) - 1;
  vec2 v = texelFetch(gFluidVelocity1, clamp(texel, ivec2(0), last), 0).xy;
  return clamp(v, vec2(-32.0), vec2(32.0));
}

SHADER {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  vec2 left = fluidCurlVelocity(texel - ivec2(1, 0));
  vec2 right = fluidCurlVelocity(texel + ivec2(1, 0));
  vec2 below = fluidCurlVelocity(texel - ivec2(0, 1));
  vec2 above = fluidCurlVelocity(texel + ivec2(0, 1));
  float curl = ((right.y - left.y) - (above.x - below.x)) / (2.0 * gRenderTargetSizeRecip.x);
  GBufferTargetA = vec4(curl, 0.0, 0.0, 1.0);
}
