:name "fluid-vorticity"
:global vec2 gRenderTargetSizeRecip
:global float gFluidCurlAmount
:global float gFluidForceDamp
:global float gFluidDeltaTime
:global sampler2D gFluidVelocity1
:global sampler2D gFluidCurl
:output vec4 GBufferTargetA
// Step 2 of the fluid: vorticity confinement. Small eddies that the grid
// would smear out are spun up again. h x curl (h is one texel,
// gRenderTargetSizeRecip, in texture widths) is the speed at which an eddy
// turns around a texel; the velocity gFluidVelocity1 gains
// s / (1 + 2 s) of it per step, with s = gFluidDeltaTime x gFluidCurlAmount,
// along the direction that turns with the eddy around its core. For short
// steps that is gFluidCurlAmount x h x curl per beat; a step never adds
// half of it or more. The core direction is the gradient of the curl's size,
// normalised with gFluidForceDamp added to its length, so that a flat region
// gets no push. Result in velocity2, limited to 32 texture widths per beat.
// A step of 0 beats, a negative one or NaN, or a gFluidCurlAmount of 0 or
// less, adds nothing.

float fluidVorticityCurl(ivec2 texel) {
  ivec2 last = textureSize(gFluidCurl, 0) - 1;
  return texelFetch(gFluidCurl, clamp(texel, ivec2(0), last), 0).x;
}

SHADER {
  float dt = gFluidDeltaTime > 0.0 ? gFluidDeltaTime : 0.0;
  ivec2 texel = ivec2(gl_FragCoord.xy);
  float curl = fluidVorticityCurl(texel);
  vec2 toCore = 0.5 * vec2(abs(fluidVorticityCurl(texel + ivec2(1, 0))) - abs(fluidVorticityCurl(texel - ivec2(1, 0))),
                           abs(fluidVorticityCurl(texel + ivec2(0, 1))) - abs(fluidVorticityCurl(texel - ivec2(0, 1))));
  toCore /= length(toCore) + max(gFluidForceDamp, EPSILON);
  // Taken as is, s x h x curl per step makes grid-sized eddies grow without
  // bound once s nears 1 (Curl 30 at 60 frames per second and 135 BPM is
  // 1.1); damped like an implicit step, it stays below half, however long
  // the step or strong the curl.
  float strength = dt * gFluidCurlAmount;
  strength = strength > 0.0 ? min(strength, 1.0e6) : 0.0;
  float gain = strength / (1.0 + 2.0 * strength);
  vec2 push = vec2(toCore.y, -toCore.x) * (curl * gRenderTargetSizeRecip.x * gain);
  vec2 velocity = clamp(texelFetch(gFluidVelocity1, texel, 0).xy, vec2(-32.0), vec2(32.0));
  GBufferTargetA = vec4(clamp(velocity + push, vec2(-32.0), vec2(32.0)), 0.0, 1.0);
}
