:name "fluid-vertex"
:output vec2 vFluidUV
// The vertex half of every fluid step. The engine's quad covers clip space
// (-1 to 1) with texture coordinates 0 to 1, so each fragment's vFluidUV is
// its texel centre in the fluid's unit square (x right, y up). Every fluid
// texture covers that same square, whatever its resolution.

SHADER {
  vFluidUV = aTexCoord;
  gl_Position = vec4(aPosition, 1.0);
}
