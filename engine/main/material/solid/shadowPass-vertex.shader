:name "shadowPass-vertex"
:global mat4 gView
:global mat4 gProjection
:global mat4 gSkylightProjection
:global float gSkylightBias
// The vertex half of the engine's shadow pass, which every Solid Material
// shares. It draws depth only, twice a frame: into the skylight's shadow map,
// and from the camera as the Z prepass of the solid pass.
//
// The skylight's view looks along +z and its orthographic box maps larger z
// to smaller depth, so drawn as it is the map would keep the surface farthest
// from the light. While the map is drawn gProjection is the skylight's own
// projection (equal to gSkylightProjection); then z is mirrored, so the map
// stores 0 nearest the light and 1 farthest, and gSkylightBias (in those
// units) pushes every stored depth away from the light. The solid fragment
// stub reads the map with the same mirror.
//
// From the camera nothing is mirrored and the position is computed exactly
// as the solid vertex stub does (invariant, same expressions), so the solid
// pass's fragments meet the prepass depth and pass the less-or-equal test.

invariant gl_Position;

SHADER {
  vec4 viewPosition = vec4(aPosition, 1.0) * gView;
  vec4 clipPosition = viewPosition * gProjection;
  if (gProjection == gSkylightProjection) {
    clipPosition.z = -clipPosition.z + 2.0 * gSkylightBias * clipPosition.w;
  }
  gl_Position = clipPosition;
}
