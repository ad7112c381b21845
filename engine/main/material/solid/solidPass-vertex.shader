:name "solidPass-vertex"
:global mat4 gView
:global mat4 gProjection
:global mat4 gSkylightTransformation
:output vec3 vViewPosition
:output vec3 vViewNormal
:output vec2 vTexCoord
:output vec4 vSkylightPosition
// The vertex half of every Solid Material. gView already holds the object's
// world placement (gView = gCamera x gWorld), so a vertex reaches clip space
// through view and projection. Engine matrices reach GLSL transposed: a point
// is transformed as p * M (see engine/main/README.md).
// The position is invariant and computed like the shadow pass computes it,
// so the solid pass meets the depth a Z prepass left.

invariant gl_Position;

SHADER {
  vec4 position = vec4(aPosition, 1.0);
  vec4 viewPosition = position * gView;
  vViewPosition = viewPosition.xyz;
  // Drawables rotate, move and scale uniformly, so gView also carries normals.
  vViewNormal = (vec4(aNormal, 0.0) * gView).xyz;
  vTexCoord = aTexCoord;
  vSkylightPosition = position * gSkylightTransformation;
  gl_Position = viewPosition * gProjection;
}
