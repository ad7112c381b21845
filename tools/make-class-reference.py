#!/usr/bin/env python3
"""Writes the slot tables of docs/AUTHORING.md from the player's class table.

    tools/make-class-reference.py [--lumo-check PROGRAM | --classes FILE] [--check] [--doc FILE]

The class table is `lumo-check --classes --json` run in the source folder
(so that the "Solid Material" reads the engine's stubs), or a file holding
that output (default: authoring/classes.json). The guide holds one block per
class,

    <!-- slots "Camera" -->
    ...
    <!-- end slots -->

and one block `<!-- value kinds -->` ... `<!-- end value kinds -->`. Only the
text between the markers is written: each block becomes a table of the
class's slots in the player's order with their kind, single or multi,
default and whether a ghost can expose them, and the meaning of each slot
from MEANINGS below. Everything outside the markers is left as it is.

It refuses (exit code 1, naming what is wrong) when a registered class has no
block, a block names no registered class, or a slot has no meaning here, or a
meaning names a slot the class no longer has: a change to a node class then
makes the guide say so. --check writes nothing and fails when the file
differs from what it would write (ctest runs it so, as "authoring-guide").
Python 3 standard library only.
"""

import argparse
import difflib
import json
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOC = ROOT / "docs" / "AUTHORING.md"

# What each slot means, by class and slot. Units: time in beats; angles in
# radians; "Scale" a power of two; flags are on at 0.5 or more.
MEANINGS = {
    "Camera": {
        "Field of view": "vertical opening angle, radians (the default is 60°)",
        "Far Z": "far clipping plane, world units from the camera",
        "Near Z": "near clipping plane, world units from the camera",
        "Distance": "how far the camera stands from \"Target\"",
        "Target": "the point the camera looks at and orbits",
        "Orientation": "orbit angles in radians: x tilts the camera up over the target (positive looks "
                       "down on it), y turns it round the vertical axis; z is not used",
        "Shake": "wobble amplitude (× 0.1 radian per wave, three waves per axis); 0 is still",
        "ShakeTime": "the time the wobble follows (connect a \"Scene Time\" or \"Global Time\")",
        "ShakeSpeed": "how fast the wobble runs: its phase is \"ShakeTime\" × \"ShakeSpeed\"",
    },
    "Clip": {
        "scene": "the scene the clip renders",
        "Start time": "beat of the movie at which the clip starts",
        "Clip Length": "beats the clip lasts; it plays while start ≤ t < start + length",
        "Track": "track 0 to 7 (truncated, clamped; NaN is 0); tracks draw from 0 up",
        "Fake start time": "when 0 or more, the scene's time is t − this instead of t − \"Start time\"",
        "Clear color buffer": "flag: clear the target's colour to black before the scene draws",
        "Clear depth buffer": "flag: clear the target's depth before the scene draws",
        "Copy to secondary buffer": "flag: copy the picture drawn so far into the secondary buffer "
                                    "(`gSecondaryTexture`) first",
        "Target square buffer": "flag: draw into the 1024 × 1024 square buffer (`gSquareTexture1`); only "
                                "read when the clip clears something",
        "After postprocess": "flag: post-process the picture first, then draw this clip straight into the "
                             "output",
    },
    "Cube": {
        "SizeX": "half the box's width (x from −SizeX to SizeX); at the default 0 the box is flat",
        "SizeY": "half its height",
        "SizeZ": "half its depth",
    },
    "Document": {
        "graphs": "the \"Graph\" nodes that keep the document's nodes",
        "movie": "the timeline; `demo.lumo` without one is refused",
        "properties": "the tempo; `demo.lumo` without one is refused",
    },
    "Drawable": {
        "Mesh": "what is drawn",
        "Material": "how it is drawn: one pass per walk",
        "Children": "drawables placed relative to this one, drawn after it",
        "Move": "translation, in the parent's units",
        "Rotate": "rotation in radians about the fixed x, y and z axes, in that order",
        "Scale": "uniform scale as a power of two: 0 is the mesh's size, 1 twice it, −1 half",
        "Instances": "how many times the mesh is drawn in one call (`gl_InstanceID` tells them apart); "
                     "truncated, at most 65536",
        "Force shadow center": "flag (above 0.5): centre the skylight's shadow box on this drawable's "
                               "origin instead of the camera target",
    },
    "Float Spline": {
        "Noise enabled": "flag: add noise of the \"noise\" keys' amplitude",
        "Noise velocity": "how fast the noise wobbles, per beat of the spline's time",
        "Beat spike enabled": "flag: add a spike at the start of every period",
        "Beat spike length": "beats a spike takes to fall back to 0",
        "Beat spike easing": "exponent of the fall: (1 − phase / length) ^ easing; 1 is linear, 2 "
                             "falls fast first",
        "Quantizer freq": "step in beats of the stepped \"beat_quantizer\" curve; 0 turns it off",
    },
    "Float To Float": {
        "X": "the value passed on",
    },
    "Floats To Vec3": {
        "X": "x of the vector",
        "Y": "y of the vector",
        "Z": "z of the vector",
    },
    "Floats To Vec4": {
        "X": "x of the vector",
        "Y": "y of the vector",
        "Z": "z of the vector",
        "W": "w of the vector",
    },
    "Fluid": {
        "Curl": "vorticity confinement: spins small eddies up again; 0 is off",
        "Pressure Fade": "share of the last step's pressure the solve starts from (0 to 1)",
        "Velocity Dissipation": "share of the velocity left after one beat (0 to 1)",
        "Color Dissipation": "share of the dye left after one beat (0 to 1)",
        "Iterations": "pressure relaxations per step (at most 1000); 0 leaves the flow compressible, "
                      "20 to 40 keep splats together",
    },
    "Geosphere": {
        "Resolution": "each face of a tetrahedron is cut 2^Resolution times per edge (0 to 12)",
        "Size": "radius",
        "Flatten": "0 is a sphere, 1 the flat tetrahedron, between is between",
    },
    "Graph": {
        "nodes": "the nodes the graph keeps; a node no graph or root reaches does not outlive loading",
    },
    "MAdd": {
        "A": "multiplied by B",
        "B": "the factor",
        "C": "added: the result is B × A + C",
    },
    "Material": {
        "Solid Pass": "drawn in the solid walk, into the scene's picture",
        "Shadow Pass": "drawn into the skylight's shadow map and in the Z prepass",
        "Z Postpass": "drawn after the solid walk, into the picture with the scene's depth as a texture "
                      "(`gDepthBufferSource`); main target only",
        "Fluid Pass": "drawn in the fluid walk, into the fluid its pass targets",
    },
    "Movie": {
        "clips": "the clips; the movie ends at the latest start + length",
    },
    "Pass": {
        "Vertex shader": "the vertex stub",
        "Fragment shader": "the fragment stub",
        "Face mode": "0 to 0.333 (the default) draws the side of each triangle that winds clockwise on "
                     "screen, the outside of the engine's meshes; above 0.333 both sides; above 0.666 the "
                     "other side",
        "Blending": "above 0.666 none, above 0.333 additive, else alpha blending",
        "Fluid source": "the fluid whose textures (`gFluidColor`, …) the pass reads; the first one counts",
        "Fluid color target": "the fluid whose dye the pass draws into (fluid walk)",
        "Fluid velo target": "the fluid whose velocity the pass draws into (fluid walk)",
    },
    "Plane": {
        "Resolution": "cut into 2^Resolution × 2^Resolution squares (0 to 12)",
        "Size": "half its side: x and z run from −Size to Size, at y = 0, facing up",
    },
    "PolarSphere": {
        "Resolution": "rows of latitude (3 to 4939), twice as many columns",
        "Size": "radius",
    },
    "Properties": {
        "BPM": "tempo in beats per minute; must be above 0",
    },
    "Scene": {
        "Drawables": "what the scene draws, in order",
        "Camera": "the view; without one only the fluid work runs",
        "Shadow map size": "half extents (x, y) and half depth (z) of the skylight's box, world units",
        "Skylight direction": "the direction the light travels (need not be normalised)",
        "Skylight color": "the light's colour",
        "Ambient factor": "light every surface gets regardless of the sun (`gSkylightAmbient`)",
        "Shadow spread": "handed to stubs as `gSkylightSpread`; no engine stub reads it",
        "Sample spread": "texels between the shadow filter's samples (`gSkylightSampleSpread`)",
        "Shadow bias": "added to every depth stored in the shadow map (the whole box is 1)",
        "DOF enabled": "flag: apply depth of field in post-processing",
        "DOF focus distance": "distance from the camera that stays sharp, world units",
        "DOF blur": "largest blur radius, pixels of a 1080-line picture",
        "DOF scale": "how fast the blur grows with the distance from the focus",
        "DOF bleed": "a tap nearer than the pixel by more than this share of its distance blurs over it "
                     "only as far as its own blur reaches",
        "Disable Z prepass": "flag: skip the depth-only prepass from the camera",
        "Fluids": "the fluids that step once each time the scene renders",
    },
    "Solid Material": {
        "color": "base colour (linear RGB), times the texture when one is connected",
        "specular": "strength of the skylight highlight; 0 is none",
        "shininess": "sharpness of the highlight (a Blinn-Phong exponent); 0 is none",
        "emissive": "share of the base colour given off regardless of light; above 1 glows and blooms",
        "diffuseTexture": "optional texture read at the mesh's texture coordinate",
    },
    "Stub": {
        "Source": "the stub's text; documents write it as the \"source\" member",
    },
    "Texture file": {
        "FileName": "a PNG or JPEG file, relative to the working folder",
    },
    "ghost": {
        "Original": "the node the ghost copies with the part of its input graph above exposed slots",
    },
}


def lumo_check_table(program):
    """The class table of the program, run in the source folder."""
    out = subprocess.run([str(program), str(ROOT), "--classes", "--json"], check=True,
                         stdout=subprocess.PIPE, universal_newlines=True).stdout
    return json.loads(out)


def format_number(value):
    if isinstance(value, bool):
        return str(value).lower()
    if isinstance(value, int) or float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def format_default(slot):
    value = slot["default"]
    if value is None:
        return "—"
    if isinstance(value, str):
        return '`"%s"`' % value if value else '`""`'
    if isinstance(value, dict):
        return "(%s)" % ", ".join(format_number(value[k]) for k in "xyzw" if k in value)
    return format_number(value)


def format_kind(slot, all_classes):
    if slot["kind"] != "node":
        return slot["kind"]
    accepts = slot["accepts"]
    if set(accepts) == all_classes:
        return "any node"
    return " or ".join('"%s"' % name for name in accepts)


def slot_table(entry, all_classes, problems):
    name = entry["name"]
    meanings = MEANINGS.get(name, {})
    slots = entry["slots"]
    for slot in slots:
        if slot["name"] not in meanings:
            problems.append('"%s": slot "%s" has no meaning in MEANINGS' % (name, slot["name"]))
    for slot_name in meanings:
        if slot_name not in [s["name"] for s in slots]:
            problems.append('"%s": MEANINGS describes slot "%s", which the class no longer has' % (
                name, slot_name))
    if not slots:
        return "No slots.\n"
    lines = ["| slot | kind | single/multi | default | ghost | meaning |", "|---|---|---|---|---|---|"]
    for slot in slots:
        lines.append("| \"%s\" | %s | %s | %s | %s | %s |" % (
            slot["name"], format_kind(slot, all_classes), "multi" if slot["multi"] else "single",
            format_default(slot), "can expose" if slot["ghost"] else "—", meanings.get(slot["name"], "")))
    return "\n".join(lines) + "\n"


def kinds_table(table):
    lines = ["| value kind | made by |", "|---|---|"]
    for kind, names in table["kinds"].items():
        lines.append("| %s | %s |" % (kind, ", ".join('"%s"' % n for n in names) if names else
                                      "no class: only a slot's own default"))
    return "\n".join(lines) + "\n"


BLOCK = re.compile(r'(<!-- slots "([^"]+)" -->\n)(.*?)(<!-- end slots -->)', re.S)
KINDS = re.compile(r"(<!-- value kinds -->\n)(.*?)(<!-- end value kinds -->)", re.S)


def rewrite(text, table):
    """The guide's text with every block written afresh, and the problems found."""
    problems = []
    entries = {entry["name"]: entry for entry in table["classes"]}
    all_classes = set(entries) - {"ghost"}
    seen = []

    def block(match):
        name = match.group(2)
        seen.append(name)
        if name not in entries:
            problems.append('docs: a block names "%s", which is no registered class' % name)
            return match.group(0)
        return match.group(1) + slot_table(entries[name], all_classes, problems) + match.group(4)

    text = BLOCK.sub(block, text)
    for name in entries:
        if seen.count(name) != 1:
            problems.append('docs: class "%s" has %d slot blocks, not 1' % (name, seen.count(name)))
    text, count = KINDS.subn(lambda m: m.group(1) + kinds_table(table) + m.group(3), text)
    if count != 1:
        problems.append("docs: %d value-kind blocks, not 1" % count)
    return text, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--lumo-check", help="the lumo-check program to read the class table from")
    source.add_argument("--classes", default=str(ROOT / "authoring" / "classes.json"),
                        help="a file holding `lumo-check --classes --json` (default: authoring/classes.json)")
    parser.add_argument("--doc", default=str(DOC), help="the guide (default: docs/AUTHORING.md)")
    parser.add_argument("--check", action="store_true", help="write nothing; fail when the guide differs")
    args = parser.parse_args()

    if args.lumo_check:
        table = lumo_check_table(args.lumo_check)
    else:
        with open(args.classes, encoding="utf-8") as stream:
            table = json.load(stream)
    path = pathlib.Path(args.doc)
    old = path.read_text(encoding="utf-8")
    new, problems = rewrite(old, table)
    for problem in problems:
        print("make-class-reference: " + problem, file=sys.stderr)
    if problems:
        return 1
    if args.check:
        if new != old:
            sys.stderr.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                       "docs/AUTHORING.md", "generated"))
            print("make-class-reference: %s is not current; run tools/make-class-reference.py" % args.doc,
                  file=sys.stderr)
            return 1
        return 0
    if new != old:
        path.write_text(new, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
