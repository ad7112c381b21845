:name "gaussianblur-vertical"
:global vec2 gPPGaussPixelSize
:global vec2 gPPGaussRelativeSize
:global sampler2D gPPGauss
:output vec4 GBufferTargetA
// Blurs gPPGauss vertically: the second half of the bloom blur, after the
// horizontal step has kept the bright part.
//
// The source image fills the lower-left corner of a full-size texture,
// gPPGaussRelativeSize of it on each axis; one texel of that texture is
// gPPGaussPixelSize. The pass is drawn into the same corner of a texture of
// the same size, so each pixel reads the source at its own position, and taps
// past the corner repeat its edge instead of reading what lies beyond.

const int BLUR_RADIUS = 6;
// exp(-k^2 / 18), a Gaussian of sigma 3 pixels, for k = 0 to BLUR_RADIUS,
// scaled so that the 13 taps add up to 1.
const float BLUR_WEIGHTS[BLUR_RADIUS + 1] =
    float[](0.137023, 0.129618, 0.109719, 0.083109, 0.056332, 0.034167, 0.018544);

ivec2 blurSourceSize() {
  ivec2 full = textureSize(gPPGauss, 0);
  return clamp(ivec2(gPPGaussRelativeSize / gPPGaussPixelSize + 0.5), ivec2(1), full);
}

SHADER {
  ivec2 last = blurSourceSize() - 1;
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec3 sum = vec3(0.0);
  for (int k = -BLUR_RADIUS; k <= BLUR_RADIUS; ++k) {
    ivec2 at = clamp(pixel + ivec2(0, k), ivec2(0), last);
    sum += BLUR_WEIGHTS[abs(k)] * texelFetch(gPPGauss, at, 0).rgb;
  }
  GBufferTargetA = vec4(sum, 1.0);
}
