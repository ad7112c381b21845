:name "depth-of-field"
:global mat4 gProjection
:global float gGBufferSampleCount
:global float gPPDofFocusDistance
:global float gPPDofBlur
:global float gPPDofScale
:global float gPPDofBleed
:global sampler2DMS gGBufferSourceA
:global sampler2DMS gDepthBufferSource
:output vec4 GBufferTargetA
// Depth of field: blurs each pixel of the scene (gGBufferSourceA, the mean of
// its gGBufferSampleCount samples) by its circle of confusion, found from the
// scene's depth (gDepthBufferSource, sample 0).
//   gPPDofFocusDistance  the distance from the camera that stays sharp
//   gPPDofBlur           the largest blur radius, in pixels of a 1080-line
//                        picture (scaled to the real height)
//   gPPDofScale          how fast the blur grows away from the focus: the
//                        radius is gPPDofBlur x min(1, gPPDofScale x
//                        |distance - focus| / distance)
//   gPPDofBleed          how much nearer than a pixel (as a share of its
//                        distance) a neighbour must be to count as in front
// Distances come from the depth through gProjection, the projection of the
// camera that drew the scene (the scene leaves it in the record), so they
// follow whatever near and far planes that camera has.
//
// A pixel with a radius under half a pixel keeps its colour exactly. Others
// average 16 taps spread over their circle; a neighbour in front of the
// pixel counts only as far as its own blur reaches it, so sharp things do
// not smear into the blurred background behind them.
//
// Which taps are in front is decided on the depth-buffer values: the
// distance that counts as in front is turned into a depth once per pixel,
// so a tap behind it (most of them) costs no division. That holds while the
// distance grows with the depth across the whole depth range, as it does
// for every perspective and orthographic projection; any other projection
// takes each tap's distance instead, with the same result.

const int DOF_TAPS = 16;
// Evenly over the unit disc: a golden-angle spiral.
const vec2 DOF_DISC[DOF_TAPS] = vec2[](
    vec2(0.1768, 0.0000), vec2(-0.2258, 0.2068), vec2(0.0346, -0.3938), vec2(0.2846, 0.3712),
    vec2(-0.5222, -0.0924), vec2(0.4947, -0.3147), vec2(-0.1655, 0.6155), vec2(-0.3156, -0.6076),
    vec2(0.6846, 0.2500), vec2(-0.7123, 0.2940), vec2(0.3434, -0.7337), vec2(0.2537, 0.8089),
    vec2(-0.7647, -0.4432), vec2(0.8971, -0.1972), vec2(-0.5475, 0.7788), vec2(-0.1265, -0.9761));

// The distance in front of the camera of a depth-buffer value (depth range 0
// to 1). Engine matrices arrive transposed: gProjection[i][j] holds the
// engine's row i, column j. Without a usable projection everything is in
// focus.
float dofDistance(float depth) {
  float z = depth * 2.0 - 1.0;
  float denominator = z * gProjection[3][2] - gProjection[2][2];
  if (denominator == 0.0) {
    return gPPDofFocusDistance;
  }
  return (z * gProjection[3][3] - gProjection[2][3]) / denominator;
}

// Whether the distance from the camera grows with the depth-buffer value
// over the whole depth range: the projection's depth-to-distance function
// (a ratio of two linear terms) rises and has no pole from depth 0 to 1.
bool dofDepthOrdersDistance() {
  float rising = gProjection[3][2] * gProjection[2][3] - gProjection[3][3] * gProjection[2][2];
  float nearEnd = -gProjection[3][2] - gProjection[2][2];
  float farEnd = gProjection[3][2] - gProjection[2][2];
  return rising > 0.0 && nearEnd * farEnd > 0.0;
}

// The depth-buffer value of a point at that distance in front of the camera
// (dofDistance undone); only for a projection where dofDepthOrdersDistance.
float dofDepth(float distanceToCamera) {
  float z = (gProjection[2][3] - gProjection[2][2] * distanceToCamera) /
            (gProjection[3][3] - gProjection[3][2] * distanceToCamera);
  return z * 0.5 + 0.5;
}

// The blur radius in pixels of a point at that distance.
float dofRadius(float distanceToCamera, float pixelScale) {
  float away = abs(distanceToCamera - gPPDofFocusDistance) / max(distanceToCamera, EPSILON);
  return max(gPPDofBlur * pixelScale * min(gPPDofScale * away, 1.0), 0.0);
}

SHADER {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(gGBufferSourceA) - 1;
  int samples = max(int(gGBufferSampleCount + 0.5), 1);
  vec3 centre = texelFetchAverage(gGBufferSourceA, pixel, samples).rgb;
  float pixelScale = float(last.y + 1) / 1080.0;
  float pixelDistance = dofDistance(texelFetch(gDepthBufferSource, pixel, 0).r);
  float radius = dofRadius(pixelDistance, pixelScale);
  if (!(radius >= 0.5)) {
    GBufferTargetA = vec4(centre, 1.0);
    return;
  }

  float inFront = pixelDistance * (1.0 - gPPDofBleed);
  bool byDepth = dofDepthOrdersDistance();
  // With byDepth a tap is in front where its depth is below this one.
  float inFrontDepth = byDepth ? dofDepth(inFront) : 0.0;
  vec3 sum = centre;
  float total = 1.0;
  for (int i = 0; i < DOF_TAPS; ++i) {
    vec2 offset = DOF_DISC[i] * radius;
    ivec2 at = clamp(pixel + ivec2(round(offset)), ivec2(0), last);
    float tapDepth = texelFetch(gDepthBufferSource, at, 0).r;
    float weight = 1.0;
    if (!byDepth || tapDepth < inFrontDepth) {
      float tapDistance = dofDistance(tapDepth);
      if (tapDistance < inFront) {
        weight = saturate(dofRadius(tapDistance, pixelScale) - length(offset) + 1.0);
      }
    }
    sum += weight * texelFetch(gGBufferSourceA, at, 0).rgb;
    total += weight;
  }
  GBufferTargetA = vec4(sum / total, 1.0);
}
