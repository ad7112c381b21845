:name "fullscreen-vertex"
:output vec2 vUv
// The vertex half of every post-processing pass, drawn with the engine's
// full-screen quad. Its positions already span clip space, so the quad fills
// whatever viewport is set; vUv runs from 0 to 1 across that viewport.

SHADER {
  vUv = aTexCoord;
  gl_Position = vec4(aPosition.xy, 0.0, 1.0);
}
