"""Tests of the authoring module: python3 -m unittest discover -s authoring
(ctest runs them as "authoring-module")."""

import json
import os
import pathlib
import resource
import shutil
import signal
import tempfile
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


    def test_what_json_or_the_player_cannot_hold_raises_naming_the_place(self):
        doc = lumo.Document()
        nan, inf, huge = float("nan"), float("inf"), 10 ** 400
        cases = [
            (lambda: doc.Camera("c", Distance=nan), '"Camera" "c", slot "Distance" is nan, not a finite number'),
            (lambda: doc.Camera("c", Distance=-inf), 'slot "Distance" is -inf, not a finite number'),
            (lambda: doc.Camera("c", Distance=huge), 'slot "Distance" is an integer of 401 digits, too large'),
            (lambda: doc.Drawable("d", Move=(0, inf, 0)), '"Drawable" "d", slot "Move", y is inf'),
            (lambda: doc.Drawable("d", Move=lumo.v3(0, 0, huge)), 'slot "Move", z is an integer of 401 digits'),
            (lambda: doc.Drawable("d", Move=lumo.exposed((nan, 0, 0))), 'slot "Move", x is nan'),
            (lambda: doc.Float("f", value=inf), '"Float" "f": "value" is inf'),
            (lambda: lumo.spline(doc, "s", [(0, 1), (nan, 2)]), '"Float Spline" "s": "base"[1]["time"] is nan'),
            (lambda: lumo.spline(doc, "s", [(0, huge)]), '"base"[0]["value"] is an integer of 401 digits'),
            (lambda: doc.StaticMesh("m", **lumo.mesh_payload(1, [0.0, 1.0, inf])),
             '"Static Mesh" "m": "vertices"[2] is inf'),
            (lambda: doc.StaticMesh("m", **lumo.mesh_payload(1, [0, 1, 2], [0, huge, 2])),
             '"indices"[1] is an integer of 401 digits'),
            (lambda: doc.Camera("bad \ud800 name"), "the name holds the lone surrogate '\\ud800' at 4"),
            (lambda: doc.Camera(5), '"Camera" node %d: the name is 5, not text'),
            (lambda: doc.TextureFile("t", FileName="a\udfffb.png"), 'slot "FileName" holds the lone surrogate'),
            (lambda: doc.Stub("s", source=":name \"x\"\n\udc80"), '"Stub" "s": "source" holds the lone surrogate'),
            (lambda: doc.Camera("c", slots={7: 1.0}), '"Camera" "c": a slot name is 7, not text'),
        ]
        for make, message in cases:
            with self.subTest(message=message):
                count = len(doc.nodes)
                with self.assertRaises(lumo.LumoError) as raised:
                    make()
                self.assertIn(message.replace("%d", str(len(doc.nodes) + 1)), str(raised.exception))
                self.assertEqual(len(doc.nodes), count)
        # What was changed after the node was made is still refused, by node.
        camera = doc.Camera("Late")
        camera.object["slots"] = {"Distance": {"default": nan}}
        with self.assertRaises(lumo.LumoError) as raised:
            doc.text()
        self.assertIn('Node 1 ("Camera", "Late")', str(raised.exception))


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


class MembersFromTheTable(unittest.TestCase):
    """The members a node object has besides its slots come from the
    program's class table, as the slots do: the module keeps no list."""

    def test_a_classs_members_are_the_tables(self):
        data = json.loads(lumo.CLASSES_PATH.read_text(encoding="utf-8"))
        for entry in data["classes"]:
            if entry["name"] == "Float":
                entry["members"] = ["amount"]
        folder = pathlib.Path(tempfile.mkdtemp(prefix="lumo-members-"))
        self.addCleanup(shutil.rmtree, folder, True)
        path = folder / "classes.json"
        path.write_text(json.dumps(data), encoding="utf-8")
        doc = lumo.Document(lumo.ClassTable(path))
        written = doc.Float("f", amount=[1, 2])
        self.assertEqual(written.object["amount"], [1, 2])
        with self.assertRaises(lumo.LumoError) as raised:
            doc.Float("g", value=1.0)
        self.assertIn('has no slot "value"', str(raised.exception))
        # The module's own table: every class's members, as written beside the slots.
        table = lumo.table()
        self.assertEqual(table.members["Stub"], ("source",))
        self.assertEqual(table.members["Camera"], ())


class AtomicWrite(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="lumo-write-"))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def document(self, nodes):
        doc = lumo.Document()
        for n in range(nodes):
            doc.Camera("Camera %d" % n, Distance=n)
        return doc

    def test_a_write_replaces_the_document_whole_and_keeps_its_mode(self):
        path = self.folder / "demo.lumo"
        path.write_text("old")
        os.chmod(path, 0o640)
        self.document(2).write(path)
        self.assertEqual(path.read_text(), self.document(2).text())
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o640)
        self.assertEqual([p.name for p in self.folder.iterdir()], ["demo.lumo"])

    def test_a_failed_write_leaves_the_earlier_document_and_no_temporary(self):
        path = self.folder / "demo.lumo"
        good = self.document(2)
        good.write(path)
        # A file size limit below the new document: the write fails (EFBIG
        # once SIGXFSZ is ignored) as on a full disk.
        limits = resource.getrlimit(resource.RLIMIT_FSIZE)
        handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(good.text()) + 16, limits[1]))
        try:
            with self.assertRaises(OSError) as raised:
                self.document(200).write(path)
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, limits)
            signal.signal(signal.SIGXFSZ, handler)
        self.assertIn("demo.lumo", str(raised.exception))
        self.assertEqual(path.read_text(), good.text())
        self.assertEqual([p.name for p in self.folder.iterdir()], ["demo.lumo"])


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
