#!/usr/bin/env python3
"""Tutorial step 2: the cube pulses on every beat (a "Float Spline" with a
beat spike drives its "Scale"), and a second clip on track 1 draws an
orbiting moon over the first from beat 2.

    python3 step2.py FOLDER
"""

import math

import step1
from step1 import BEATS, BPM, lumo


def pulsing_room(doc):
    """Step 1's room, with a cube whose scale pulses on the beat."""
    # Every beat the spline jumps up by 0.4 and falls back to 0 over half a
    # beat. "Scale" is a power of two: 0.4 makes the cube 2^0.4 = 1.32 times
    # its size, 0 its own size.
    pulse = lumo.spline(doc, "Pulse", [(0, 0)], spike=(1.0, 0.5, 2.0, [(0, 0.4)]))
    return step1.room(doc, Scale=pulse)


def moon(doc, glow=0.0):
    """A small white sphere circling the cube once every four beats; glow
    is its "emissive"."""
    turn = doc.MAdd("Moon turn", A=doc.SceneTime("Moon time"), B=2 * math.pi / 4)
    body = doc.Drawable("Moon", Mesh=doc.Geosphere("Moon mesh", Resolution=3, Size=0.3),
                        Material=doc.SolidMaterial("Moon paint", color=(0.85, 0.9, 1.0), emissive=glow),
                        Move=(2.2, 0, 0))
    # A drawable without a mesh only places its children: this one turns the
    # moon about the cube's axis.
    return doc.Drawable("Moon orbit", Children=[body], Move=(0, 1.4, 0),
                        Rotate=doc.FloatsToVec3("Moon orbit turn", Y=turn))


def clips(doc, track=0, glow=0.0, extra=(), fluids=(), **scene_slots):
    """The room (with the `extra` drawables and the `fluids` it steps) on
    `track` for the whole film, and the moon on the next track from beat 2;
    scene_slots go to both scenes. The moon's clip clears nothing: it draws
    into the room's picture and depth, so the cube hides the moon as it
    passes behind."""
    view = step1.camera(doc)
    room_slots = dict(scene_slots, Fluids=list(fluids)) if fluids else scene_slots
    room = doc.Clip("Room", scene=step1.scene(doc, "Room", pulsing_room(doc) + list(extra), view,
                                               **room_slots),
                    Start_time=0, Clip_Length=BEATS, Track=track, Clear_color_buffer=1,
                    Clear_depth_buffer=1)
    sky = doc.Clip("Moon", scene=step1.scene(doc, "Moon", [moon(doc, glow)], view, **scene_slots),
                   Start_time=2, Clip_Length=BEATS - 2, Track=track + 1)
    return [room, sky]


def demo():
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    doc.finish("Tutorial", movie=doc.Movie("Tutorial", clips=clips(doc)), properties=tempo)
    return doc


if __name__ == "__main__":
    step1.main(demo, step1.loading)
