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

SHADER {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  // The neighbours' rows and columns, clamped to the field once for all four.
  ivec2 before = max(texel - 1, ivec2(0));
  ivec2 after = min(texel + 1, textureSize(gFluidPressure, 0) - 1);
  float neighbours = texelFetch(gFluidPressure, ivec2(before.x, texel.y), 0).x
                   + texelFetch(gFluidPressure, ivec2(after.x, texel.y), 0).x
                   + texelFetch(gFluidPressure, ivec2(texel.x, before.y), 0).x
                   + texelFetch(gFluidPressure, ivec2(texel.x, after.y), 0).x;
  float divergence = texelFetch(gFluidDivergence, texel, 0).x;
  float pressure = 0.25 * (neighbours - divergence * gRenderTargetSizeRecip.x);
  GBufferTargetA = vec4(pressure, 0.0, 0.0, 1.0);
}
