#!/usr/bin/env python3
"""Ghosts: one box drawn three times, each copy with its own place and
colour. The box exposes "Move" and its material's "color"; each ghost sets
them for itself.

    python3 ghosts.py FOLDER
"""

import step1
from step1 import lumo


def demo():
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=step1.BPM)
    paint = doc.SolidMaterial("Paint", color=lumo.exposed((0.9, 0.35, 0.15)))
    box = doc.Drawable("Box", Mesh=doc.Cube("Box mesh", SizeX=0.4, SizeY=0.4, SizeZ=0.4), Material=paint,
                       Move=lumo.exposed((-1.5, 0.4, 0)))
    blue = doc.Ghost("Blue box", original=box, Move=(0, 0.4, 0), color=(0.2, 0.5, 0.9))
    green = doc.Ghost("Green box", original=box, Move=(1.5, 0.4, 0), color=(0.3, 0.8, 0.3))
    floor = doc.Drawable("Floor", Mesh=doc.Plane("Floor mesh", Size=4),
                         Material=doc.SolidMaterial("Stone", color=(0.5, 0.48, 0.45)))
    view = doc.Camera("Camera", Target=(0, 0.4, 0), Distance=6, Orientation=(0.5, 0, 0))
    shot = doc.Clip("Shot", scene=step1.scene(doc, "Row", [floor, box, blue, green], view),
                    Clip_Length=step1.BEATS, Clear_color_buffer=1, Clear_depth_buffer=1)
    doc.finish("Ghosts", movie=doc.Movie("Ghosts", clips=[shot]), properties=tempo)
    return doc


if __name__ == "__main__":
    step1.main(demo, step1.loading)
