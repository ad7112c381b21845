:name "solidPass-fragment"
:param vec3 color
:param float specular
:param float shininess
:param float emissive
:param sampler2D diffuseTexture
:global mat4 gCamera
:global vec3 gSkylightDirection
:global vec3 gSkylightColor
:global float gSkylightAmbient
:global float gSkylightSampleSpread
:global float gSkylightTextureSizeRecip
:global sampler2D gSkylightTexture
:input vec3 vViewPosition
:input vec3 vViewNormal
:input vec2 vTexCoord
:input vec4 vSkylightPosition
:output vec4 GBufferTargetA
// The fragment half of every Solid Material: a surface lit by the skylight.
//   color           base colour, multiplied by diffuseTexture when one is connected
//   specular        strength of the skylight highlight (0: none)
//   shininess       sharpness of the highlight, a Blinn-Phong exponent (0: none)
//   emissive        how much of the base colour the surface gives off by itself
//   diffuseTexture  optional, read at the mesh texture coordinate
// Light = gSkylightColor x (gSkylightAmbient + diffuse term x shadow), where the
// diffuse term is the cosine between the normal and the direction towards the
// light (gSkylightDirection is the direction the light travels). The shadow
// map is read only while gSkylightTextureSizeRecip is above 0 (the render
// targets set it to one over the map size); at 0 there is no shadow map and
// everything counts as lit.

// Zero for a zero vector instead of the NaN normalize gives.
vec3 solidSafeNormalize(vec3 v) {
  float len = length(v);
  return len > 0.0 ? v / len : vec3(0.0);
}

// Where a point falls in the skylight's map: its texture coordinates, and
// the depth the shadow pass stores for it there (the shadow pass mirrors z,
// so 0 is nearest the light).
vec3 solidShadowCoord(vec4 lightClip) {
  vec3 coord = (lightClip.xyz / lightClip.w) * 0.5 + 0.5;
  coord.z = 1.0 - coord.z;
  return coord;
}

// How the surface's map depth changes across the map (per unit of texture
// coordinate), found from how its map position changes between neighbouring
// pixels on screen. Zero where that change is degenerate.
vec2 solidDepthSlope(vec3 dx, vec3 dy) {
  float det = dx.x * dy.y - dy.x * dx.y;
  if (det == 0.0) {
    return vec2(0.0);
  }
  return vec2(dx.z * dy.y - dy.z * dx.y, dy.z * dx.x - dx.z * dy.x) / det;
}

// The share of the skylight that reaches a point, from 0 (shadow) to 1 (lit):
// percentage-closer filtering over 3 x 3 shadow-map samples spread across
// gSkylightSampleSpread texels. Points outside the map are lit. Each sample
// is compared with the surface's own depth at the centre of the texel it
// reads (the map is not filtered), following the surface's slope, so a face
// at a grazing angle to the light does not shadow itself.
float solidSkylightVisibility(vec4 lightClip, vec3 coord, vec2 slope) {
  if (!(gSkylightTextureSizeRecip > 0.0) || lightClip.w <= 0.0) {
    return 1.0;
  }
  if (any(lessThan(coord, vec3(0.0))) || any(greaterThan(coord, vec3(1.0)))) {
    return 1.0;
  }
  // Keeps a lit surface from shadowing itself through depth rounding.
  const float depthEpsilon = 0.002;
  // Nearly edge-on the slope grows without bound; past this it would let
  // light through whatever stands in front.
  const float largestSlopeCorrection = 0.01;
  float texel = gSkylightTextureSizeRecip;
  vec2 offset = vec2(0.5 * gSkylightSampleSpread * texel);
  float lit = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      vec2 at = coord.xy + vec2(x, y) * offset;
      vec2 texelCentre = (floor(at / texel) + 0.5) * texel;
      float surface = coord.z + clamp(dot(slope, texelCentre - coord.xy), -largestSlopeCorrection,
                                      largestSlopeCorrection);
      float stored = texture(gSkylightTexture, at).r;
      lit += surface - depthEpsilon <= stored ? 1.0 : 0.0;
    }
  }
  return lit / 9.0;
}

SHADER {
  vec3 albedo = color;
#ifdef diffuseTexture_CONNECTED
  albedo *= texture(diffuseTexture, vTexCoord).rgb;
#endif
  vec3 normal = solidSafeNormalize(vViewNormal);
  vec3 toLight = -solidSafeNormalize((vec4(gSkylightDirection, 0.0) * gCamera).xyz);
  float diffuse = max(dot(normal, toLight), 0.0);
  // Screen derivatives only hold outside branches, so the slope comes first.
  vec3 shadowCoord = solidShadowCoord(vSkylightPosition);
  vec2 shadowSlope = solidDepthSlope(dFdx(shadowCoord), dFdy(shadowCoord));
  float visibility =
      diffuse > 0.0 ? solidSkylightVisibility(vSkylightPosition, shadowCoord, shadowSlope) : 1.0;

  float highlight = 0.0;
  if (diffuse > 0.0 && shininess > 0.0) {
    vec3 halfway = solidSafeNormalize(toLight + solidSafeNormalize(-vViewPosition));
    highlight = specular * pow(max(dot(normal, halfway), 0.0), shininess);
  }

  vec3 light = gSkylightColor * (gSkylightAmbient + diffuse * visibility);
  vec3 lit = albedo * light + gSkylightColor * (highlight * visibility) + albedo * emissive;
  GBufferTargetA = vec4(lit, 1.0);
}
