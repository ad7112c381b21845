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

// The share of the skylight that reaches a point, from 0 (shadow) to 1 (lit):
// percentage-closer filtering over 3 x 3 shadow-map samples spread across
// gSkylightSampleSpread texels. Points outside the map are lit.
float solidSkylightVisibility(vec4 lightClip) {
  if (!(gSkylightTextureSizeRecip > 0.0) || lightClip.w <= 0.0) {
    return 1.0;
  }
  vec3 coord = (lightClip.xyz / lightClip.w) * 0.5 + 0.5;
  if (any(lessThan(coord, vec3(0.0))) || any(greaterThan(coord, vec3(1.0)))) {
    return 1.0;
  }
  // Keeps a lit surface from shadowing itself through depth rounding.
  const float depthEpsilon = 0.002;
  vec2 offset = vec2(0.5 * gSkylightSampleSpread * gSkylightTextureSizeRecip);
  float lit = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      float stored = texture(gSkylightTexture, coord.xy + vec2(x, y) * offset).r;
      lit += coord.z - depthEpsilon <= stored ? 1.0 : 0.0;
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
  float visibility = diffuse > 0.0 ? solidSkylightVisibility(vSkylightPosition) : 1.0;

  float highlight = 0.0;
  if (diffuse > 0.0 && shininess > 0.0) {
    vec3 halfway = solidSafeNormalize(toLight + solidSafeNormalize(-vViewPosition));
    highlight = specular * pow(max(dot(normal, halfway), 0.0), shininess);
  }

  vec3 light = gSkylightColor * (gSkylightAmbient + diffuse * visibility);
  vec3 lit = albedo * light + gSkylightColor * (highlight * visibility) + albedo * emissive;
  GBufferTargetA = vec4(lit, 1.0);
}
