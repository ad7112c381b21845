#!/usr/bin/env python3
"""Writes hello's demo.lumo and loading.lumo with the authoring module.

Six beats at 120 BPM (3 s): a lit garden of a glowing orb and a ring of
blocks, filmed by a camera that circles it on a spline (beats 0-4), then a
close shot with depth of field (beats 4-6). Bloom and depth of field are the
engine's post-processing. Run it from anywhere: the files land beside it.
"""

import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "authoring"))

import lumo  # noqa: E402
from lumo import spline  # noqa: E402

BPM = 120.0


def garden(doc):
    """The drawables of the garden: a floor, a glowing orb and six blocks."""
    floor = doc.Drawable("Floor", Mesh=doc.Plane("Floor mesh", Resolution=2, Size=8),
                         Material=doc.SolidMaterial("Stone", color=(0.45, 0.43, 0.4), specular=0.2,
                                                    shininess=10))
    # The orb glows brighter than white, so bloom spreads its light; it
    # bobs on every beat.
    bob = spline(doc, "Orb bob", [(0, 1.4)], spike=(1.0, 0.5, 2.0, [(0, 0.3)]))
    orb = doc.Drawable("Orb", Mesh=doc.Geosphere("Orb mesh", Resolution=3, Size=0.6),
                       Material=doc.SolidMaterial("Glow", color=(1.0, 0.55, 0.2), emissive=2.5),
                       Move=doc.FloatsToVec3("Orb place", Y=bob))
    block_mesh = doc.Cube("Block mesh", SizeX=0.5, SizeY=0.5, SizeZ=0.5)
    paint = doc.SolidMaterial("Paint", color=(0.3, 0.55, 0.95), specular=0.6, shininess=40)
    spin = doc.MAdd("Spin", A=doc.SceneTime("Clip time"), B=0.8)
    blocks = []
    for i in range(6):
        angle = 2 * math.pi * i / 6
        blocks.append(doc.Drawable("Block %d" % (i + 1), Mesh=block_mesh, Material=paint,
                                   Move=(2.6 * math.cos(angle), 0.5, 2.6 * math.sin(angle)),
                                   Rotate=doc.FloatsToVec3("Block %d turn" % (i + 1), Y=spin)))
    return [floor, orb] + blocks


def scene(doc, name, drawables, camera, **post):
    return doc.Scene(name, Drawables=drawables, Camera=camera, Skylight_direction=(-0.5, -0.9, -0.3),
                     Skylight_color=(1.0, 0.95, 0.85), Ambient_factor=0.25,
                     Shadow_map_size=(7, 7, 25), **post)


def demo():
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    drawables = garden(doc)
    # Clip times run from 0 in each clip: the circling camera sweeps a
    # quarter turn over its four beats, rising as it goes.
    circle = doc.Camera("Circling camera", Target=(0, 0.8, 0), Far_Z=60,
                        Distance=spline(doc, "Circle distance", [(0, 9), (4, 7)]),
                        Orientation=doc.FloatsToVec3(
                            "Circle angles", X=spline(doc, "Circle tilt", [(0, 0.25), (4, 0.55)]),
                            Y=spline(doc, "Circle turn", [(0, 0.2), (4, 0.2 + math.pi / 2)])))
    close = doc.Camera("Close camera", Target=(0, 1.2, 0), Distance=4.5, Orientation=(0.2, 2.4, 0),
                       Field_of_view=0.8, Far_Z=40)
    # The close shot racks focus from the orb to the blocks behind it.
    rack = spline(doc, "Focus rack", [(0, 4.5), (0.5, 4.5), (2, 7.5)])
    clips = [doc.Clip("Circle", scene=scene(doc, "Garden", drawables, circle), Start_time=0,
                      Clip_Length=4, Clear_color_buffer=1, Clear_depth_buffer=1),
             doc.Clip("Close", scene=scene(doc, "Garden close", drawables, close, DOF_enabled=1,
                                           DOF_focus_distance=rack, DOF_blur=8, DOF_scale=2),
                      Start_time=4, Clip_Length=2, Clear_color_buffer=1, Clear_depth_buffer=1)]
    movie = doc.Movie("Hello", clips=clips)
    doc.finish("Hello", movie=movie, properties=tempo)
    return doc


def loading():
    """The loading screen: the garden from above, drawn once."""
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    camera = doc.Camera("Above", Target=(0, 0.5, 0), Distance=10, Orientation=(1.1, 0.6, 0))
    clip = doc.Clip("Garden", scene=scene(doc, "Garden", garden(doc), camera), Clip_Length=1,
                    Clear_color_buffer=1, Clear_depth_buffer=1)
    doc.finish("Hello loading", movie=doc.Movie("Loading", clips=[clip]), properties=tempo)
    return doc


def main():
    demo().write(HERE / "demo.lumo")
    loading().write(HERE / "loading.lumo")


if __name__ == "__main__":
    main()
