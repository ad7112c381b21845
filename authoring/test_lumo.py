"""Tests of the authoring module: python3 -m unittest discover -s authoring
(ctest runs them as "authoring-module")."""

import json
import pathlib
import types
import unittest

import lumo

ROOT = pathlib.Path(__file__).resolve().parent.parent


def load_generator(folder):
    path = ROOT / "examples" / folder / "make-documents.py"
    # The generator's file name is no module name: its code runs in a module
    # of its own, as an import would (without running its main).
    module = types.ModuleType("make_documents_" + folder)
    module.__file__ = str(path)
    exec(compile(path.read_text(), str(path), "exec"), module.__dict__)
    return module


class Refusals(unittest.TestCase):
    def test_each_fault_raises_naming_it(self):
        doc = lumo.Document()
        camera = doc.Camera("Camera")
        drawable = doc.Drawable("Box", Move=lumo.exposed((0, 1, 0)))
        cases = [
            (lambda: doc.add("Clp", "x"), 'no node class "Clp"; did you mean "Clip"?'),
            (lambda: doc.add("Spaceship", "x"), 'no node class "Spaceship"'),
            (lambda: doc.Clip("c", Clip_length=4), 'has no slot "Clip_length"; did you mean "Clip Length"?'),
            (lambda: doc.Clip("c", slots={"Lenght": 4}), 'has no slot "Lenght"'),
            (lambda: doc.Float("f", valu=1), 'has no slot "valu"; did you mean "value"?'),
            (lambda: doc.Clip("c", Clip_Length=(1, 2)), 'slot "Clip Length" is float, not vec2'),
            (lambda: doc.Drawable("d", Move=4), 'slot "Move" is vec3, not float'),
            (lambda: doc.Clip("c", scene=4), 'slot "scene" is a node slot and takes no default'),
            (lambda: doc.Movie("m", clips=doc.Clip("c")), 'slot "clips" is a multi slot'),
            (lambda: doc.Clip("c", scene=[camera]), 'slot "scene" is a single slot'),
            (lambda: doc.Clip("c", scene=camera), 'slot "scene" does not take a "Camera" node (it takes "Scene")'),
            (lambda: doc.Camera("c", Distance=camera), 'slot "Distance" does not take a "Camera" node'),
            (lambda: doc.TextureFile("t", FileName=lumo.exposed("a.png")), "cannot be exposed to ghosts"),
            (lambda: doc.Ghost("g", original=drawable, Rotate=(0, 0, 0)), 'has no slot "Rotate"'),
            (lambda: doc.Ghost("g"), "a ghost needs original=<Node>"),
            (lambda: doc.Vec3("v", value=4), '"value" is vec3, not 4'),
            (lambda: doc.Stub("s", source=None), '"source" is the stub\'s text'),
            (lambda: lumo.Document().Clip("c", scene=doc.Scene("s")), "of another document"),
        ]
        for make, message in cases:
            with self.subTest(message=message):
                count = len(doc.nodes)
                with self.assertRaises(lumo.LumoError) as raised:
                    make()
                self.assertIn(message, str(raised.exception))
                # A refused node is not written; arguments made on the way are.
                self.assertLessEqual(len(doc.nodes) - count, 1)


class Writing(unittest.TestCase):
    def test_ids_connections_defaults_ghosts_and_keys(self):
        doc = lumo.Document()
        tempo = doc.Properties("Tempo", BPM=120)
        paint = doc.SolidMaterial("Paint", color=lumo.exposed((1, 0, 0)))
        box = doc.Drawable("Box", Mesh=doc.Cube("Cube"), Material=paint, Move=lumo.exposed((0, 1, 0)))
        ghost = doc.Ghost("Box 2", original=box, Move=(2, 0, 0), color=(0, 1, 0))
        height = lumo.spline(doc, "Height", [(0, 1), (4, 2)], spike=(1.0, 0.5, 2.0, [(0, 0.3)]))
        ring = doc.Drawable("Ring", Children=[box, ghost], Move=doc.FloatsToVec3("Place", Y=height))
        stub = doc.Stub("tint", source=":name \"tint\"\n:param vec4 tint\n:param float gain\nSHADER {}\n",
                        tint=doc.Vec4("Tint", value=lumo.v4(1, 1, 1, 1)), gain=0.5)
        deep = doc.Vec3("Deep", value=(0.1, 0.2, 0.3))
        self.assertEqual([n.id for n in doc.nodes], list(range(1, len(doc.nodes) + 1)))
        written = {n["id"]: n for n in json.loads(doc.text())["nodes"]}
        self.assertEqual(written[tempo.id]["slots"], {"BPM": {"default": 120.0}})
        self.assertEqual(written[deep.id]["value"], {"x": 0.1, "y": 0.2, "z": 0.3})
        self.assertEqual(written[box.id]["slots"]["Move"], {"ghost": True, "default": {"x": 0.0, "y": 1.0, "z": 0.0}})
        self.assertEqual(written[ghost.id]["node"], "ghost")
        self.assertEqual(written[ghost.id]["slots"]["Original"], {"connect": box.id})
        self.assertEqual(written[ghost.id]["slots"]["color"], {"default": {"x": 0.0, "y": 1.0, "z": 0.0}})
        self.assertEqual(written[ring.id]["slots"]["Children"], {"connect": [box.id, ghost.id]})
        # A connected value slot also carries the slot's own default.
        self.assertEqual(written[ring.id]["slots"]["Move"]["default"], {"x": 0.0, "y": 0.0, "z": 0.0})
        self.assertEqual(written[height.id]["base"][1],
                         {"time": 4.0, "value": 2.0, "autotangent": True, "breakpoint": False, "linear": False})
        self.assertEqual(written[height.id]["slots"]["Beat spike enabled"], {"default": 1.0})
        self.assertEqual(written[stub.id]["slots"]["gain"], {"default": 0.5})
        self.assertEqual(written[stub.id]["slots"]["tint"]["connect"], stub.id - 1)

    def test_payloads(self):
        texture = lumo.texture_payload([[(1, 0, 0, 1), (0, 0, 1, 0)]])
        self.assertEqual((texture["width"], texture["height"], texture["type"]), (2, 1, "RGBA8"))
        mesh = lumo.mesh_payload(3, [0.0] * 15, [0, 1, 2])
        self.assertEqual((mesh["vertexcount"], mesh["indexcount"]), (3, 3))
        with self.assertRaises(lumo.LumoError):
            lumo.mesh_payload(7, [0.0] * 7)
        # Every usage: 3 + 2 + 3 + 3 floats a vertex.
        self.assertEqual(lumo.mesh_payload(15, [0.0] * 33)["vertexcount"], 3)
        for wrong in (0, 16, 1.0):
            with self.assertRaises(lumo.LumoError):
                lumo.mesh_payload(wrong, [0.0] * 3)


class Examples(unittest.TestCase):
    """The generators write exactly the committed documents."""

    def test_demo(self):
        generator = load_generator("demo")
        folder = ROOT / "examples" / "demo"
        self.assertEqual(generator.Demo().build().text(), (folder / "demo.lumo").read_text())
        self.assertEqual(generator.loading_document().text(), (folder / "loading.lumo").read_text())

    def test_hello(self):
        generator = load_generator("hello")
        folder = ROOT / "examples" / "hello"
        self.assertEqual(generator.demo().text(), (folder / "demo.lumo").read_text())
        self.assertEqual(generator.loading().text(), (folder / "loading.lumo").read_text())


if __name__ == "__main__":
    unittest.main()
