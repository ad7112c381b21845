:name "fluid-pressure"
:global vec2 gRenderTargetSizeRecip
:global sampler2D gFluidPressure
:global sampler2D gFluidDivergence
:output vec4 GBufferTargetA
// Step 5 of the fluid, drawn "Iterations" times: one Jacobi relaxation of
// the pressure equation (the Laplacian of the pressure equals the
// divergence), from the previous estimate gFluidPressure into pressure2.
// Pressure is kept in texture widths per beat: the pseudo-pressure of the
// projection divided by the texel size h, so that it stays well inside the
// range of half floats. Beyond the edge the edge texel repeats (no pressure
// difference across a wall).

float fluidPressureAt(ivec2 texel) {
  ivec2 last = textureSize(gFluidPressure, 0) - 1;
  return texelFetch(gFluidPressure, clamp(texel, ivec2(0), last), 0).x;
}

SHADER {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  float neighbours = fluidPressureAt(texel - ivec2(1, 0)) + fluidPressureAt(texel + ivec2(1, 0))
                   + fluidPressureAt(texel - ivec2(0, 1)) + fluidPressureAt(texel + ivec2(0, 1));
  float divergence = texelFetch(gFluidDivergence, texel, 0).x;
  float pressure = 0.25 * (neighbours - divergence * gRenderTargetSizeRecip.x);
  GBufferTargetA = vec4(pressure, 0.0, 0.0, 1.0);
}
