#!/usr/bin/env python3
"""Tutorial step 1: a lit, spinning cube on a floor, filmed by a camera in
one clip of a movie, with music. Six beats at 120 BPM (3 s).

    python3 step1.py FOLDER    # writes FOLDER/demo.lumo and FOLDER/loading.lumo
"""

import pathlib
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "authoring"))

import lumo  # noqa: E402

BPM = 120.0
BEATS = 6.0


def room(doc, **cube_slots):
    """The floor and the cube, with their materials; cube_slots go to the
    cube's drawable."""
    floor = doc.Drawable("Floor", Mesh=doc.Plane("Floor mesh", Size=5),
                         Material=doc.SolidMaterial("Stone", color=(0.5, 0.48, 0.45)))
    # Scene time counts beats from the start of the clip; "MAdd" makes it
    # B x A + C: half a radian per beat.
    spin = doc.MAdd("Spin", A=doc.SceneTime("Clip time"), B=0.5)
    cube = doc.Drawable("Cube", Mesh=doc.Cube("Cube mesh", SizeX=0.7, SizeY=0.7, SizeZ=0.7),
                        Material=doc.SolidMaterial("Paint", color=(0.9, 0.35, 0.15), specular=0.5,
                                                   shininess=30),
                        Move=(0, 1.4, 0), Rotate=doc.FloatsToVec3("Cube turn", X=0.4, Y=spin), **cube_slots)
    return [floor, cube]


def scene(doc, name, drawables, camera, **slots):
    """A scene under a warm skylight whose shadow box fits the floor."""
    return doc.Scene(name, Drawables=drawables, Camera=camera, Skylight_direction=(-0.4, -1, -0.6),
                     Skylight_color=(1.0, 0.95, 0.85), Ambient_factor=0.3, Shadow_map_size=(6, 6, 20),
                     **slots)


def camera(doc):
    return doc.Camera("Camera", Target=(0, 0.8, 0), Distance=7, Orientation=(0.45, 0.6, 0))


def demo():
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    shot = doc.Clip("Shot", scene=scene(doc, "Room", room(doc), camera(doc)), Start_time=0,
                    Clip_Length=BEATS, Clear_color_buffer=1, Clear_depth_buffer=1)
    doc.finish("Tutorial", movie=doc.Movie("Tutorial", clips=[shot]), properties=tempo)
    return doc


def loading():
    """The loading screen: the room, drawn once at beat 0."""
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    shot = doc.Clip("Still", scene=scene(doc, "Room", room(doc), camera(doc)), Clip_Length=1,
                    Clear_color_buffer=1, Clear_depth_buffer=1)
    doc.finish("Tutorial loading", movie=doc.Movie("Loading", clips=[shot]), properties=tempo)
    return doc


def write(folder, demo_doc, loading_doc):
    """Writes both documents into folder, with hello's music and a link to
    the engine's stubs when the folder has none (a copy where links cannot
    be made: Windows without Developer Mode)."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    demo_doc.write(folder / "demo.lumo")
    loading_doc.write(folder / "loading.lumo")
    music = folder / "demo.mp3"
    if not music.exists():
        shutil.copyfile(ROOT / "examples" / "hello" / "demo.mp3", music)
    engine = folder / "engine"
    if not engine.exists() and not engine.is_symlink():
        try:
            engine.symlink_to(ROOT / "engine", target_is_directory=True)
        except OSError:
            shutil.copytree(ROOT / "engine", engine)


def main(make_demo, make_loading):
    if len(sys.argv) != 2:
        sys.exit("usage: %s FOLDER" % sys.argv[0])
    write(sys.argv[1], make_demo(), make_loading())


if __name__ == "__main__":
    main(demo, loading)
