#!/usr/bin/env python3
"""Tutorial step 4: a second camera films the room from above into the
square buffer (a clip on track 0 with "Target square buffer"), and a screen
standing behind the cube shows that picture through a pass of its own.

    python3 step4.py FOLDER
"""

import math

import step1
import step2
import step3
from step1 import BEATS, BPM, lumo

SCREEN_VERTEX = """:name "screen-vertex"
:global mat4 gView
:global mat4 gProjection
:output vec2 vTexCoord
// Places the mesh as the solid material does; engine matrices multiply
// from the left.

SHADER {
  vTexCoord = aTexCoord;
  gl_Position = vec4(aPosition, 1.0) * gView * gProjection;
}
"""

SCREEN_FRAGMENT = """:name "screen-fragment"
:param float brightness
:global sampler2D gSquareTexture1
:input vec2 vTexCoord
:output vec4 GBufferTargetA
// The square buffer's picture at the mesh's texture coordinate.

SHADER {
  GBufferTargetA = vec4(texture(gSquareTexture1, vTexCoord).rgb * brightness, 1.0);
}
"""


def screen(doc):
    """A 2 x 2 plane stood upright behind the cube, showing the square buffer."""
    shader = doc.Pass("Screen pass", Vertex_shader=doc.Stub("Screen vertex", source=SCREEN_VERTEX),
                      Fragment_shader=doc.Stub("Screen fragment", source=SCREEN_FRAGMENT, brightness=1.2),
                      Face_mode=0.5, Blending=1)
    return doc.Drawable("Screen", Mesh=doc.Plane("Screen mesh", Size=1),
                        Material=doc.Material("Screen material", Solid_Pass=shader),
                        Move=(0, 2.2, -3.0), Rotate=(math.pi / 2, 0, 0))


def feed(doc):
    """The room seen from above, drawn into the square buffer."""
    above = doc.Camera("Above", Target=(0, 1, 0), Distance=6, Orientation=(1.3, 0, 0))
    return doc.Clip("Feed", scene=step1.scene(doc, "Feed", step2.pulsing_room(doc), above),
                    Start_time=0, Clip_Length=BEATS, Track=0, Clear_color_buffer=1,
                    Clear_depth_buffer=1, Target_square_buffer=1)


def demo():
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    # Tracks draw from 0 up: the feed first, so the room's clips move up one.
    shots = [feed(doc)] + step2.clips(doc, track=1, glow=2.5, extra=[screen(doc)], **step3.FOCUS)
    doc.finish("Tutorial", movie=doc.Movie("Tutorial", clips=shots), properties=tempo)
    return doc


if __name__ == "__main__":
    step1.main(demo, step1.loading)
