#!/usr/bin/env python3
"""Writes a production of N cubes for measuring a frame of many draws: one
shared "Cube" mesh and one "Solid Material", N drawables on a square grid
under a skylight with shadows, filmed by one camera in one 20-beat clip.

    python3 tools/make-cubes.py N FOLDER    # FOLDER/demo.lumo, loading.lumo, engine

Run lumo-profile in FOLDER afterwards (it needs no music in video mode).
"""

import math
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "authoring"))

import lumo  # noqa: E402

BPM = 120.0
BEATS = 20.0


def cubes(count):
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    mesh = doc.Cube("Cube mesh", SizeX=0.6, SizeY=0.6, SizeZ=0.6)
    paint = doc.SolidMaterial("Paint", color=(0.8, 0.45, 0.2), specular=0.4, shininess=24)
    side = max(1, math.ceil(math.sqrt(count)))
    drawables = []
    for i in range(count):
        x, z = i % side, i // side
        drawables.append(doc.Drawable("Cube %d" % i, Mesh=mesh, Material=paint,
                                      Move=(x - (side - 1) / 2.0, 0.3, z - (side - 1) / 2.0)))
    extent = side * 0.7
    scene = doc.Scene("Cubes", Drawables=drawables,
                      Camera=doc.Camera("Camera", Target=(0, 0, 0), Distance=side * 1.3,
                                        Orientation=(0.7, 0.5, 0)),
                      Skylight_direction=(-0.4, -1, -0.6), Skylight_color=(1.0, 0.95, 0.85),
                      Ambient_factor=0.3, Shadow_map_size=(extent, extent, 2 * extent))
    shot = doc.Clip("Shot", scene=scene, Start_time=0, Clip_Length=BEATS,
                    Clear_color_buffer=1, Clear_depth_buffer=1)
    doc.finish("Cubes", movie=doc.Movie("Cubes", clips=[shot]), properties=tempo)
    return doc


def loading():
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    doc.finish("Cubes loading", movie=doc.Movie("Loading"), properties=tempo)
    return doc


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit():
        sys.exit("usage: make-cubes.py N FOLDER")
    folder = pathlib.Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    cubes(int(sys.argv[1])).write(folder / "demo.lumo")
    loading().write(folder / "loading.lumo")
    engine = folder / "engine"
    if not engine.exists() and not engine.is_symlink():
        engine.symlink_to(ROOT / "engine", target_is_directory=True)


if __name__ == "__main__":
    main()
