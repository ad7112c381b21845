:name "gaussianblur-blend-msaa"
:global float gGBufferSampleCount
:global vec2 gPPGaussPixelSize
:global vec2 gPPGaussRelativeSize
:global sampler2DMS gGBufferSourceA
:global sampler2D gPPGauss
:input vec2 vUv
:output vec4 GBufferTargetA
// The last step of post-processing, drawn into the output target: the sharp
// scene plus its bloom.
//   gGBufferSourceA      the scene (or its depth-of-field version), multisampled;
//                        each pixel is the mean of its gGBufferSampleCount samples
//   gPPGauss             the blurred bright part, in the lower-left corner of a
//                        full-size texture: gPPGaussRelativeSize of it on each
//                        axis, one texel being gPPGaussPixelSize
// The blurred image is smaller than the output, so it is read with filtering,
// kept half a texel inside its corner. A black bloom leaves the scene colour
// exactly as it was.

const float BLOOM_STRENGTH = 0.8;

SHADER {
  int samples = max(int(gGBufferSampleCount + 0.5), 1);
  vec3 scene = texelFetchAverage(gGBufferSourceA, ivec2(gl_FragCoord.xy), samples).rgb;
  vec2 halfTexel = 0.5 * gPPGaussPixelSize;
  vec2 at = clamp(vUv * gPPGaussRelativeSize, halfTexel, max(gPPGaussRelativeSize - halfTexel, halfTexel));
  vec3 bloom = texture(gPPGauss, at).rgb;
  GBufferTargetA = vec4(scene + BLOOM_STRENGTH * bloom, 1.0);
}
