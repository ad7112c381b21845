#!/usr/bin/env python3
"""Tutorial step 5: a pool of ink on the floor. A "Fluid" steps with the
room's scene; two brushes circling the cube draw dye and velocity into it
through fluid passes, and the pool shows the dye.

    python3 step5.py FOLDER
"""

import math

import step1
import step2
import step3
import step4
from step1 import BPM, lumo

POOL = 2.5  # the pool is a "Plane" of this Size: x and z from -2.5 to 2.5

BRUSH_VERTEX = """:name "brush-vertex"
:param float pool
:global mat4 gWorld
:output vec2 vBrush
:output vec2 vField
// Draws the brush's small plane into the fluid: world x and z over the pool
// (half width `pool`) become the fluid's clip space, -1 to 1. vBrush runs
// from -1 to 1 across the brush, vField across the fluid.

SHADER {
  vec3 world = (vec4(aPosition, 1.0) * gWorld).xyz;
  vBrush = aTexCoord * 2.0 - 1.0;
  vField = world.xz / pool;
  gl_Position = vec4(vField, 0.0, 1.0);
}
"""

DYE_FRAGMENT = """:name "dye-fragment"
:param vec4 dye
:input vec2 vBrush
:output vec4 GBufferTargetA
// A soft round splat of dye, added every frame.

SHADER {
  GBufferTargetA = dye * exp(-4.0 * dot(vBrush, vBrush));
}
"""

PUSH_FRAGMENT = """:name "push-fragment"
:param float push
:input vec2 vBrush
:input vec2 vField
:output vec4 GBufferTargetA
// Velocity under the brush, in texture widths per beat: around the pool's
// centre, the way the brushes travel.

SHADER {
  vec2 around = vec2(-vField.y, vField.x) / max(length(vField), 1e-4);
  GBufferTargetA = vec4(around * push * exp(-4.0 * dot(vBrush, vBrush)), 0.0, 0.0);
}
"""

POOL_FRAGMENT = """:name "pool-fragment"
:global sampler2D gFluidColor
:input vec2 vTexCoord
:output vec4 GBufferTargetA
// Dark water showing the fluid's dye; the plane's texture coordinate spans
// the fluid's square.

SHADER {
  GBufferTargetA = vec4(vec3(0.02, 0.03, 0.05) + texture(gFluidColor, vTexCoord).rgb, 1.0);
}
"""


def pool(doc):
    """The fluid, the pool that shows it and the brushes that stir it."""
    ink = doc.Fluid("Ink", Iterations=20, Curl=20, Velocity_Dissipation=0.6, Color_Dissipation=0.7)
    vertex = doc.Stub("Screen vertex", source=step4.SCREEN_VERTEX)
    water = doc.Pass("Pool pass", Vertex_shader=vertex,
                     Fragment_shader=doc.Stub("Pool fragment", source=POOL_FRAGMENT),
                     Face_mode=0.5, Blending=1, Fluid_source=[ink])
    surface = doc.Drawable("Pool", Mesh=doc.Plane("Pool mesh", Size=POOL),
                           Material=doc.Material("Pool material", Solid_Pass=water), Move=(0, 0.02, 0))

    brush_vertex = doc.Stub("Brush vertex", source=BRUSH_VERTEX, pool=POOL)
    # Additive blending ("Blending" 0.5) adds each frame's splat to the field.
    dye = doc.Pass("Dye pass", Vertex_shader=brush_vertex,
                   Fragment_shader=doc.Stub("Dye", source=DYE_FRAGMENT, dye=(0.5, 0.18, 0.04, 0.2)),
                   Face_mode=0.5, Blending=0.5, Fluid_color_target=[ink])
    stir = doc.Pass("Push pass", Vertex_shader=brush_vertex,
                    Fragment_shader=doc.Stub("Push", source=PUSH_FRAGMENT, push=0.15),
                    Face_mode=0.5, Blending=0.5, Fluid_velo_target=[ink])
    brush_mesh = doc.Plane("Brush mesh", Size=0.35)
    brushes = [doc.Drawable("Dye brush", Mesh=brush_mesh, Material=doc.Material("Dye material", Fluid_Pass=dye),
                            Move=(1.5, 0, 0)),
               doc.Drawable("Push brush", Mesh=brush_mesh,
                            Material=doc.Material("Push material", Fluid_Pass=stir), Move=(1.5, 0, 0))]
    # A quarter turn a beat, like the moon in step 2.
    turn = doc.MAdd("Brush turn", A=doc.SceneTime("Brush time"), B=math.pi / 2)
    orbit = doc.Drawable("Brush orbit", Children=brushes, Rotate=doc.FloatsToVec3("Brush orbit turn", Y=turn))
    return ink, [surface, orbit]


def demo():
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    ink, drawables = pool(doc)
    shots = [step4.feed(doc)] + step2.clips(doc, track=1, glow=2.5, extra=[step4.screen(doc)] + drawables,
                                            fluids=[ink], **step3.FOCUS)
    doc.finish("Tutorial", movie=doc.Movie("Tutorial", clips=shots), properties=tempo)
    return doc


if __name__ == "__main__":
    step1.main(demo, step1.loading)
