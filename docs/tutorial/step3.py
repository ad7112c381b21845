#!/usr/bin/env python3
"""Tutorial step 3: post-processing. The moon glows brighter than white, so
bloom spreads its light, and depth of field keeps the cube sharp while the
floor's near and far edges blur.

    python3 step3.py FOLDER
"""

import step1
import step2
from step1 import BPM, lumo

# Depth of field is read from the last scene a frame draws into the main
# target, so every scene of these clips carries the same values. The cube is
# 7 units from the camera.
FOCUS = dict(DOF_enabled=1, DOF_focus_distance=7, DOF_blur=10, DOF_scale=3)


def demo():
    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=BPM)
    room, sky = step2.clips(doc, glow=2.5, **FOCUS)
    doc.finish("Tutorial", movie=doc.Movie("Tutorial", clips=[room, sky]), properties=tempo)
    return doc


if __name__ == "__main__":
    step1.main(demo, step1.loading)
