:name "fluid-gradientSubtract"
:global sampler2D gFluidPressure
:global sampler2D gFluidVelocity2
:output vec4 GBufferTargetA
// Step 6 of the fluid: the projection. The gradient of the relaxed pressure
// gFluidPressure is subtracted from the velocity after confinement,
// gFluidVelocity2, which leaves it free of divergence as far as the
// relaxation got; result in velocity3, limited to 32 texture widths per
// beat. With "Iterations" 0 the pressure stays zero and nothing changes.

float fluidGradientPressure(ivec2 texel) {
  ivec2 last = textureSize(gFluidPressure, 0) - 1;
  return texelFetch(gFluidPressure, clamp(texel, ivec2(0), last), 0).x;
}

SHADER {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  // Pressure is stored divided by the texel size, so the central difference
  // needs no further scale.
  vec2 gradient = 0.5 * vec2(fluidGradientPressure(texel + ivec2(1, 0)) - fluidGradientPressure(texel - ivec2(1, 0)),
                             fluidGradientPressure(texel + ivec2(0, 1)) - fluidGradientPressure(texel - ivec2(0, 1)));
  vec2 velocity = texelFetch(gFluidVelocity2, texel, 0).xy - gradient;
  GBufferTargetA = vec4(clamp(velocity, vec2(-32.0), vec2(32.0)), 0.0, 1.0);
}
