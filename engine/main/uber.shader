:name "uber"
// Every program starts with this stub in both stages, so what it declares
// is visible to every other stub. Keep it free of stage-only built-ins.

const float PI = 3.14159265358979;
const float TAU = 6.28318530717959;
const float EPSILON = 1e-5;
// Rec. 709 luma weights, for linear RGB.
const vec3 LUMA_WEIGHTS = vec3(0.2126, 0.7152, 0.0722);

float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec2 saturate(vec2 x) { return clamp(x, vec2(0.0), vec2(1.0)); }
vec3 saturate(vec3 x) { return clamp(x, vec3(0.0), vec3(1.0)); }
vec4 saturate(vec4 x) { return clamp(x, vec4(0.0), vec4(1.0)); }

float luminance(vec3 color) { return dot(color, LUMA_WEIGHTS); }

// The exact sRGB transfer curves, per channel.
vec3 srgbToLinear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 linearToSrgb(vec3 c) {
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

// Scene targets are multisampled; post-processing reads a pixel as the mean
// of its samples (gGBufferSampleCount holds the count as a float).
vec4 texelFetchAverage(sampler2DMS image, ivec2 pixel, int sampleCount) {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < sampleCount; ++i) {
    sum += texelFetch(image, pixel, i);
  }
  return sum / float(max(sampleCount, 1));
}

vec2 rotate2D(vec2 v, float angle) {
  float c = cos(angle);
  float s = sin(angle);
  return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

// A cheap hash to [0, 1), stable across drivers because it uses no sin().
float hash12(vec2 p) {
  vec3 p3 = fract(vec3(p.xyx) * 0.1031);
  p3 += dot(p3, p3.yzx + 33.33);
  return fract((p3.x + p3.y) * p3.z);
}

// Smooth value noise in [0, 1) on the integer lattice.
float valueNoise(vec2 p) {
  vec2 cell = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = hash12(cell);
  float b = hash12(cell + vec2(1.0, 0.0));
  float c = hash12(cell + vec2(0.0, 1.0));
  float d = hash12(cell + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

SHADER {
}
