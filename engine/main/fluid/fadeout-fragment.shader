:name "fluid-fadeout"
:global float gFluidPressureFade
:global sampler2D gFluidPressure
:output vec4 GBufferTargetA
// Step 4 of the fluid: the previous step's pressure, gFluidPressure, times
// gFluidPressureFade (0 to 1; outside that range it is clamped), into
// pressure2. The faded pressure is where the relaxation starts, so the
// solve carries over between steps; the fade keeps old pressure from
// lingering after the flow has changed. It is applied once per step, not
// per beat.

SHADER {
  float fade = gFluidPressureFade > 0.0 ? min(gFluidPressureFade, 1.0) : 0.0;
  float pressure = texelFetch(gFluidPressure, ivec2(gl_FragCoord.xy), 0).x;
  GBufferTargetA = vec4(pressure * fade, 0.0, 0.0, 1.0);
}
