:name "tricky"
:returns vec3
  :  param sampler2D "tex" min 0 max 1
:param buffer items
:global sampler2DShadow gSkylightTexture // comment
:input vec2 vUv
:output vec4 GBufferTargetB
//! marker line
SHADER {
  return vec3("unfinished);
}