"""Writes lumo-player documents from Python (3.8 or later, standard library only).

    import lumo

    doc = lumo.Document()
    tempo = doc.Properties("Tempo", BPM=120)
    camera = doc.Camera("Camera", Distance=6, Target=(0, 1, 0))
    ...
    doc.finish("My demo", movie=movie, properties=tempo)
    doc.write("demo.lumo")

Every node class of the player is a method of Document, named by its class
name without spaces ("Floats To Vec3" -> FloatsToVec3, "Texture file" ->
TextureFile, ghost -> Ghost). The first argument is the node's name; slots
are keyword arguments (a space in a slot name is written "_": Clip_Length),
or a dict passed as slots= for names in their exact spelling; the members
a class has besides its slots (a constant's "value", a stub's "source") are
keyword arguments too. The slots, their kinds and the members come from
classes.json, which `lumo-check --classes --json` writes, so a class or
slot the player does not have, a value of the wrong kind, or a list for a
single slot raises LumoError at the call that makes the node, before
anything is written.

A slot's value is
  - a number, a 2 to 4 tuple of numbers, or a string: the slot's default
    (for float, vec2, vec3, vec4 and string slots);
  - a Node: a connection (single slots); a list of Nodes (multi slots).
    A connected value slot also gets its default written (the slot's own
    default from the table), as the loader asks;
  - link(node, default), exposed(default) or Entry(...) for the rarer
    forms: a connection that also writes a default, or a slot that ghosts
    of the node may set for themselves.

Nodes are numbered from 1 in the order they are made. A "Stub" takes the
parameters its source declares (":param float amount") as further slots.
"""

import base64
import json
import math
import os
import pathlib
import stat
import struct
import tempfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent
CLASSES_PATH = HERE / "classes.json"

VALUE_KINDS = ("float", "vec2", "vec3", "vec4", "string")
VECTOR_FIELDS = {"vec2": "xy", "vec3": "xyz", "vec4": "xyzw"}
ZEROS = {"float": 0.0, "vec2": (0, 0), "vec3": (0, 0, 0), "vec4": (0, 0, 0, 0), "string": ""}
# Stub parameter types and the slot kinds they make. A number, vector or
# matrix parameter also takes another stub.
PARAM_KINDS = {"float": "float", "vec2": "vec2", "vec3": "vec3", "vec4": "vec4", "mat4": "matrix",
               "sampler2D": "texture", "sampler2DMS": "texture", "sampler2DShadow": "texture",
               "image2D": "texture"}


class LumoError(Exception):
    """A node the player would not load as written."""


def _shown(value):
    """A value for a message: an integer too long to read by its length."""
    if isinstance(value, int) and not isinstance(value, bool) and abs(value) > 10 ** 20:
        return "an integer of %d digits" % len(str(abs(value)))
    return repr(value)


def _finite(value, where):
    """value as a float, which JSON can write and the player reads: NaN,
    the infinities and integers past the float range are refused."""
    try:
        number = float(value)
    except OverflowError:
        raise LumoError("%s is %s, too large for a float" % (where, _shown(value))) from None
    if not math.isfinite(number):
        raise LumoError("%s is %r, not a finite number" % (where, number))
    return number


def _text(value, where):
    """value, a str that UTF-8 can write (no lone surrogate)."""
    if not isinstance(value, str):
        raise LumoError("%s is %s, not text" % (where, _shown(value)))
    try:
        value.encode("utf-8")
    except UnicodeEncodeError as error:
        raise LumoError("%s holds the lone surrogate %r at %d, which UTF-8 cannot write" % (
            where, value[error.start], error.start)) from None
    return value


def _checked(value, where):
    """A member's value (spline keys, mesh and texture payloads) with every
    number finite and every text writable, down its lists and dicts."""
    if isinstance(value, bool) or value is None:
        return value
    if isinstance(value, float):
        return _finite(value, where)
    if isinstance(value, int):
        _finite(value, where)
        return value
    if isinstance(value, str):
        return _text(value, where)
    if isinstance(value, (list, tuple)):
        return [_checked(item, "%s[%d]" % (where, index)) for index, item in enumerate(value)]
    if isinstance(value, dict):
        return {_text(key, "%s: a key" % where): _checked(item, '%s["%s"]' % (where, key))
                for key, item in value.items()}
    raise LumoError("%s is %r, which a document cannot hold" % (where, value))


def _edit_distance(a, b):
    """Insertions, deletions, substitutions and swaps of neighbours, letter
    case ignored."""
    a, b = a.lower(), b.lower()
    table = [[i + j if i * j == 0 else 0 for j in range(len(b) + 1)] for i in range(len(a) + 1)]
    for i in range(1, len(a) + 1):
        for j in range(1, len(b) + 1):
            best = min(table[i - 1][j] + 1, table[i][j - 1] + 1, table[i - 1][j - 1] + (a[i - 1] != b[j - 1]))
            if i > 1 and j > 1 and a[i - 1] == b[j - 2] and a[i - 2] == b[j - 1]:
                best = min(best, table[i - 2][j - 2] + 1)
            table[i][j] = best
    return table[-1][-1]


def _nearest(name, names):
    """'; did you mean "NAME"?' for the nearest close name, by the player's
    own rule: equal but for letter case, or at most a third of the name's
    length of edits away (1 to 3, and fewer than its letters); the earlier
    name on a tie."""
    if not name or len(name) > 64:
        return ""
    allowed = min(max(1, min(3, len(name) // 3)), len(name) - 1)
    best, best_distance = None, allowed + 1
    for candidate in names:
        if candidate == name or abs(len(candidate) - len(name)) >= best_distance or len(candidate) > 64:
            continue
        distance = _edit_distance(name, candidate)
        if distance < best_distance:
            best, best_distance = candidate, distance
    return '; did you mean "%s"?' % best if best else ""


class SlotInfo:
    def __init__(self, name, kind, multi, accepts, ghost=True, default=None):
        self.name = name
        self.kind = kind
        self.multi = multi
        self.accepts = frozenset(accepts)
        self.ghost = ghost
        self.default = default


class ClassTable:
    """The classes and slots of classes.json, and the members of a node
    object that are not slots (the constants' value, a stub's text, a
    spline's keys, the embedded payloads), as the player's loader reads them."""

    def __init__(self, path=CLASSES_PATH):
        with open(path, encoding="utf-8") as stream:
            data = json.load(stream)
        self.classes = {}
        self.members = {}
        for entry in data["classes"]:
            self.members[entry["name"]] = tuple(entry["members"])
            slots = {}
            for slot in entry["slots"]:
                info = SlotInfo(slot["name"], slot["kind"], slot["multi"], slot["accepts"], slot["ghost"],
                                slot["default"])
                slots[info.name] = info
            self.classes[entry["name"]] = slots
        # Value kind -> the classes that make such values.
        self.kinds = {kind: frozenset(names) for kind, names in data["kinds"].items()}

    def slots(self, class_name):
        if class_name not in self.classes:
            raise LumoError('no node class "%s"%s' % (class_name, _nearest(class_name, self.classes)))
        return self.classes[class_name]


_TABLE = None


def table():
    global _TABLE
    if _TABLE is None:
        _TABLE = ClassTable()
    return _TABLE


# ---------------------------------------------------------------------------
# Values and slot entries


def _float_or_as_is(value):
    """float(value), or value itself when no float holds it: the node that
    takes it names the place."""
    try:
        return float(value)
    except OverflowError:
        return value


def v2(x, y):
    return {"x": _float_or_as_is(x), "y": _float_or_as_is(y)}


def v3(x, y, z):
    return {"x": _float_or_as_is(x), "y": _float_or_as_is(y), "z": _float_or_as_is(z)}


def v4(x, y, z, w):
    return {"x": _float_or_as_is(x), "y": _float_or_as_is(y), "z": _float_or_as_is(z), "w": _float_or_as_is(w)}


def _is_number(value):
    return isinstance(value, (int, float))  # bool too: True is written 1.0


def _value_kind(value):
    """The kind a plain value is written as, or None."""
    if isinstance(value, str):
        return "string"
    if _is_number(value):
        return "float"
    if isinstance(value, dict) and set(value) in ({"x", "y"}, {"x", "y", "z"}, {"x", "y", "z", "w"}):
        return "vec%d" % len(value)
    if isinstance(value, (tuple, list)) and 2 <= len(value) <= 4 and all(
            _is_number(v) for v in value):
        return "vec%d" % len(value)
    return None


def _written(value, kind, where):
    """The value as the document writes it for a slot of that kind."""
    if kind == "float":
        return _finite(value, where)
    if kind == "string":
        return _text(value, where)
    fields = VECTOR_FIELDS[kind]
    if isinstance(value, dict):
        return {f: _finite(value[f], "%s, %s" % (where, f)) for f in fields}
    return {f: _finite(v, "%s, %s" % (where, f)) for f, v in zip(fields, value)}


class Entry:
    """A slot entry in full: a connection (a Node or a list of Nodes), a
    default, and whether ghosts of the node may set the slot themselves."""

    def __init__(self, connect=None, default=None, ghost=None):
        self.connect = connect
        self.default = default
        self.ghost = ghost


def link(node, default=None):
    """A connection that also writes the default the slot falls back to."""
    return Entry(connect=node, default=default)


def exposed(default=None, connect=None):
    """A slot that each ghost of the node sets for itself."""
    return Entry(connect=connect, default=default, ghost=True)


# ---------------------------------------------------------------------------
# Nodes


class Node:
    def __init__(self, doc, class_name, node_id, name):
        self.doc = doc
        self.class_name = class_name
        self.id = node_id
        self.name = name
        self.object = None
        # Slot name -> SlotInfo of the slots marked for ghosts, and the nodes
        # this one connects to (where a ghost looks for them).
        self.exposed = {}
        self.inputs = []
        self.original = None  # a ghost's original

    def resolved_class(self):
        """The class the node stands for in a connection: a ghost stands for
        a copy of its original."""
        node, seen = self, set()
        while node.class_name == "ghost" and node.original is not None and id(node) not in seen:
            seen.add(id(node))
            node = node.original
        return node.class_name

    def __repr__(self):
        return 'Node %d ("%s"%s)' % (self.id, self.class_name, ', "%s"' % self.name if self.name else "")


def parse_stub_params(source):
    """{name: kind} of the ":param" lines of a stub's text."""
    params = {}
    for line in source.splitlines():
        words = line.split()
        if len(words) >= 3 and words[0] == ":param":
            params[words[2]] = PARAM_KINDS.get(words[1], "node")
    return params


def _method_name(class_name):
    if class_name == "ghost":
        return "Ghost"
    return "".join(word[:1].upper() + word[1:] for word in class_name.split())


class Document:
    """The nodes of one document, numbered in creation order."""

    def __init__(self, classes=None):
        self.table = classes or table()
        self.nodes = []
        self.classes = set()

    # -- making nodes ----------------------------------------------------------

    def add(self, class_name, name=None, slots=None, **keywords):
        """A node of class_name. slots: {slot name: value}; keywords: slots
        (with "_" for spaces) and the class's own members."""
        known = dict(self.table.slots(class_name))
        if name is not None:
            _text(name, '"%s" node %d: the name' % (class_name, len(self.nodes) + 1))
        where = '"%s"%s' % (class_name, ' "%s"' % name if name else "")
        members = self.table.members.get(class_name, ())
        member_values = {}
        slot_values = {}
        original = None
        for key, value in keywords.items():
            if class_name == "ghost" and key == "original":
                original = value
            elif key in members:
                member_values[key] = value
            else:
                slot_values[key] = value
        if class_name == "Stub" and isinstance(member_values.get("source"), str):
            info_kinds = parse_stub_params(member_values["source"])
            for param, kind in info_kinds.items():
                accepts = set(self.table.kinds.get(kind, ()))
                if kind in ("float", "vec2", "vec3", "vec4", "matrix"):
                    accepts.add("Stub")
                known[param] = SlotInfo(param, kind, False, accepts)
        if class_name == "ghost":
            given = (slots or {}).get("Original")
            if original is None and isinstance(given, Entry):
                given = given.connect
            if original is None and isinstance(given, Node):
                original = given
            if not isinstance(original, Node):
                raise LumoError("%s: a ghost needs original=<Node>" % where)
            known.update(self._exposed_slots(original))

        entries = {}
        if original is not None and "Original" not in (slots or {}):
            entries["Original"] = {"connect": original.id}
        resolved = {}
        names = list(known) + list(members)
        for key, value in list(slot_values.items()) + list((slots or {}).items()):
            _text(key, "%s: a slot name" % where)
            resolved[self._slot_name(key, known, names, where, class_name == "ghost")] = value
        node = Node(self, class_name, len(self.nodes) + 1, name)
        node.original = original
        for slot_name, value in resolved.items():
            info = known[slot_name]
            entries[slot_name] = self._entry(info, value, '%s, slot "%s"' % (where, slot_name), node)
        for member, value in member_values.items():
            member_values[member] = self._member(class_name, member, value, where)

        obj = {"node": class_name, "id": node.id}
        if name:
            obj["name"] = name
        if entries:
            obj["slots"] = entries
        obj.update(member_values)
        node.object = obj
        self.nodes.append(node)
        self.classes.add(class_name)
        return node

    def _slot_name(self, key, known, names, where, ghost):
        if key in known:
            return key
        spaced = key.replace("_", " ")
        if spaced in known:
            return spaced
        hint = _nearest(key, names) or _nearest(spaced, names)
        if ghost and not hint:
            hint = " (a ghost has \"Original\" and the slots exposed in its original's graph)"
        raise LumoError('%s has no slot "%s"%s' % (where, key, hint))

    @staticmethod
    def _member(class_name, member, value, where):
        if member == "value":
            kind = class_name.lower()
            if _value_kind(value) != kind:
                raise LumoError('%s: "value" is %s, not %r' % (where, kind, value))
            return _written(value, kind, '%s: "value"' % where)
        if member == "source" and not isinstance(value, str):
            raise LumoError('%s: "source" is the stub\'s text, not %r' % (where, value))
        return _checked(value, '%s: "%s"' % (where, member))

    def _exposed_slots(self, original):
        """The slots a ghost of original has: the exposed slots of original
        and of the nodes it reaches."""
        found, stack, seen = {}, [original], set()
        while stack:
            node = stack.pop()
            if id(node) in seen:
                continue
            seen.add(id(node))
            for slot_name, info in node.exposed.items():
                found.setdefault(slot_name, info)
            stack.extend(node.inputs)
        return found

    def _check_node(self, value, info, where):
        if not isinstance(value, Node):
            raise LumoError("%s connects %r, not a node" % (where, value))
        if value.doc is not self:
            raise LumoError("%s connects %r of another document" % (where, value))
        resolved = value.resolved_class()
        if resolved not in info.accepts:
            accepted = sorted(info.accepts)
            raise LumoError('%s does not take a "%s" node (it takes %s)' % (
                where, resolved, ", ".join('"%s"' % a for a in accepted) if accepted else "none"))
        return value.id

    def _entry(self, info, value, where, node):
        entry = value if isinstance(value, Entry) else (
            Entry(connect=value) if isinstance(value, (Node, list)) else Entry(default=value))
        out = {}
        if entry.ghost is not None:
            if entry.ghost and not info.ghost:
                raise LumoError("%s cannot be exposed to ghosts" % where)
            out["ghost"] = bool(entry.ghost)
            if entry.ghost:
                node.exposed[info.name] = info
        if entry.connect is not None:
            if isinstance(entry.connect, list):
                if not info.multi:
                    raise LumoError("%s is a single slot: connect one node, not a list" % where)
                out["connect"] = [self._check_node(v, info, where) for v in entry.connect]
                node.inputs.extend(entry.connect)
            else:
                if info.multi:
                    raise LumoError("%s is a multi slot: connect a list of nodes" % where)
                out["connect"] = self._check_node(entry.connect, info, where)
                node.inputs.append(entry.connect)
        default = entry.default
        if default is None and entry.connect is not None and info.kind in VALUE_KINDS:
            # The loader wants a value slot's default beside its connection
            # (the slot falls back to it if the connection goes): the slot's own.
            default = info.default if info.default is not None else ZEROS[info.kind]
        if default is not None:
            if info.kind not in VALUE_KINDS:
                raise LumoError("%s is a %s slot and takes no default" % (
                    where, info.kind if info.kind != "node" else "node"))
            kind = _value_kind(default)
            if kind != info.kind:
                raise LumoError("%s is %s, not %s (%r)" % (where, info.kind, kind or "a value", default))
            out["default"] = _written(default, info.kind, where)
        return out

    def finish(self, name, movie, properties, graph_name="Everything"):
        """The "Graph" that lists every node so far and the root "Document"."""
        graph = self.add("Graph", graph_name, {"nodes": list(self.nodes)})
        return self.add("Document", name, {"graphs": [graph], "movie": movie, "properties": properties})

    # -- writing ---------------------------------------------------------------

    def text(self):
        lines = []
        for node in self.nodes:
            # The checks at add() name the slot; this catches what was
            # changed in node.object afterwards.
            try:
                lines.append("    " + json.dumps(node.object, separators=(", ", ": "), allow_nan=False))
            except ValueError as error:
                raise LumoError("%r: %s" % (node, error)) from None
        return '{\n  "nodes": [\n' + ",\n".join(lines) + "\n  ]\n}\n"

    def write(self, path):
        """Writes the document under a temporary name in its folder and
        renames it over path, so that a failed write (a full disk, a file
        size limit) leaves the earlier document whole; the temporary is
        removed. A link at path is replaced, not written through."""
        data = self.text().encode("utf-8")
        path = pathlib.Path(path)
        try:
            mode = stat.S_IMODE(os.stat(path).st_mode)
        except OSError:
            mask = os.umask(0o22)
            os.umask(mask)
            mode = 0o666 & ~mask
        descriptor, temporary = tempfile.mkstemp(dir=str(path.parent), prefix="." + path.name + ".",
                                                 suffix=".part")
        try:
            with os.fdopen(descriptor, "wb") as stream:
                stream.write(data)
                stream.flush()
                os.fsync(stream.fileno())
            os.chmod(temporary, mode)
            os.replace(temporary, str(path))
        except BaseException as error:
            try:
                os.unlink(temporary)
            except OSError:
                pass
            if isinstance(error, OSError) and error.filename is None:
                # A failed write names no file: name the document.
                raise OSError(error.errno, error.strerror, str(path)) from error
            raise


def _class_method(class_name):
    def make(self, name=None, slots=None, **keywords):
        return self.add(class_name, name, slots, **keywords)

    make.__name__ = _method_name(class_name)
    make.__doc__ = 'A "%s" node.' % class_name
    return make


def _install_class_methods():
    for class_name in table().classes:
        setattr(Document, _method_name(class_name), _class_method(class_name))


_install_class_methods()


# ---------------------------------------------------------------------------
# Float splines


def keys(points, linear=False):
    """Spline keys from (time, value) pairs."""
    return [{"time": _float_or_as_is(t), "value": _float_or_as_is(v), "autotangent": True, "breakpoint": False,
             "linear": linear} for t, v in points]


def spline(doc, name, base, linear=False, noise=None, noise_velocity=None, spike=None, quantize=None):
    """A "Float Spline". base: (time, value) keys. noise: amplitude keys (with
    noise_velocity). spike: (period, length, easing, intensity keys): a beat
    spike every period beats. quantize: (step, keys of the stepped curve)."""
    slots = {}
    members = {"base": keys(base, linear)}
    if noise is not None:
        slots["Noise enabled"] = 1.0
        if noise_velocity is not None:
            slots["Noise velocity"] = noise_velocity
        members["noise"] = keys(noise, True)
    if spike is not None:
        period, length, easing, intensity = spike
        slots["Beat spike enabled"] = 1.0
        slots["Beat spike length"] = length
        slots["Beat spike easing"] = easing
        members["beat_spike_frequency"] = keys([(0.0, period)], True)
        members["beat_spike_intensity"] = keys(intensity, True)
    if quantize is not None:
        step, stepped = quantize
        slots["Quantizer freq"] = step
        members["beat_quantizer"] = keys(stepped, True)
    return doc.add("Float Spline", name, slots or None, **members)


# ---------------------------------------------------------------------------
# Embedded payloads: textures and meshes


def to_byte(value):
    return max(0, min(255, int(round(value * 255.0))))


def texture_payload(rows):
    """A "Texture" node's members from RGBA rows (top row first, floats 0 to
    1): BGRA bytes, first row at t = 0 (the bottom)."""
    data = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            data += bytes((to_byte(b), to_byte(g), to_byte(r), to_byte(a)))
    return {"width": len(rows[0]), "height": len(rows), "type": "RGBA8",
            "base64": base64.b64encode(bytes(data)).decode("ascii")}


def mesh_payload(vertex_format, vertices, indices=None):
    """A "Static Mesh" node's members. vertex_format: the sum of 1 (position),
    2 (texture coordinate), 4 (normal) and 8 (tangent); vertices: the floats
    of every vertex, in that order (3 for each but the texture coordinate's
    2); indices: triangles, wound clockwise seen from outside."""
    if not isinstance(vertex_format, int) or not 0 < vertex_format < 16:
        raise LumoError("mesh: format %r is not a sum of 1, 2, 4 and 8" % (vertex_format,))
    per_vertex = (3 * bool(vertex_format & 1) + 2 * bool(vertex_format & 2) + 3 * bool(vertex_format & 4)
                  + 3 * bool(vertex_format & 8))
    if len(vertices) % per_vertex:
        raise LumoError("mesh: %d floats do not make whole vertices of format %d" % (len(vertices), vertex_format))
    payload = {"format": vertex_format, "vertexcount": len(vertices) // per_vertex, "vertices": vertices}
    if indices is not None:
        payload["indexcount"] = len(indices)
        payload["indices"] = indices
    return payload


def write_png(path, rows):
    """An 8-bit RGBA PNG, top row first (for a "Texture file" node)."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((to_byte(r), to_byte(g), to_byte(b), to_byte(a)))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
           + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    pathlib.Path(path).write_bytes(png)


# ---------------------------------------------------------------------------
# Text images in a 5 x 7 pixel font

FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "0": ["01110", "10011", "10101", "10101", "10101", "11001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["01110", "10000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00001", "01110"],
    "-": ["00000", "00000", "00000", "01110", "00000", "00000", "00000"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    ",": ["00000", "00000", "00000", "00000", "01100", "00100", "01000"],
    ":": ["00000", "01100", "01100", "00000", "01100", "01100", "00000"],
    "/": ["00001", "00010", "00010", "00100", "01000", "01000", "10000"],
    "&": ["01100", "10010", "10100", "01000", "10101", "10010", "01101"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    " ": ["00000"] * 7,
}


def text_image(lines, width, height, cell, color=(1.0, 1.0, 1.0), shadow=True):
    """RGBA rows (top row first, floats 0..1) of centred text in the 5 x 7 font.

    Each font pixel is a rounded square of `cell` pixels; the coverage is
    found by 4 x 4 supersampling. With shadow, a soft dark halo surrounds the
    text.
    """
    alpha = [[0.0] * width for _ in range(height)]
    line_height = 9 * cell
    top = (height - line_height * len(lines) + 2 * cell) // 2
    dots = []
    for row, line in enumerate(lines):
        text_width = (len(line) * 6 - 1) * cell
        left = (width - text_width) // 2
        for index, char in enumerate(line):
            glyph = FONT[char]
            for gy, bits in enumerate(glyph):
                for gx, bit in enumerate(bits):
                    if bit == "1":
                        dots.append((left + (index * 6 + gx) * cell, top + row * line_height + gy * cell))
    radius = cell * 0.5
    corner = cell * 0.22
    inner = radius - corner
    for x0, y0 in dots:
        cx, cy = x0 + radius, y0 + radius
        for y in range(max(0, y0 - 1), min(height, y0 + cell + 1)):
            for x in range(max(0, x0 - 1), min(width, x0 + cell + 1)):
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        dx = abs(x + (sx + 0.5) / 4 - cx) - inner
                        dy = abs(y + (sy + 0.5) / 4 - cy) - inner
                        outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
                        if outside <= corner and dx <= corner and dy <= corner:
                            hits += 1
                if hits:
                    alpha[y][x] = min(1.0, alpha[y][x] + hits / 16.0)
    rows = []
    halo = blur(alpha, max(2, cell)) if shadow else None
    for y in range(height):
        row = []
        for x in range(width):
            a = alpha[y][x]
            # A dark halo under the letters keeps them readable on any picture.
            h = min(1.0, halo[y][x] * 1.6) * 0.75 if shadow else 0.0
            out = a + h * (1.0 - a)
            scale = a / out if out > 0.0 else 0.0
            row.append((color[0] * scale, color[1] * scale, color[2] * scale, out))
        rows.append(row)
    return rows


def blur(grid, radius):
    """A box blur run twice on each axis (close to a Gaussian)."""
    height, width = len(grid), len(grid[0])
    out = [row[:] for row in grid]
    for _ in range(2):
        for y in range(height):
            row = out[y]
            prefix = [0.0]
            for value in row:
                prefix.append(prefix[-1] + value)
            out[y] = [(prefix[min(width, x + radius + 1)] - prefix[max(0, x - radius)]) / (2 * radius + 1)
                      for x in range(width)]
        for x in range(width):
            column = [out[y][x] for y in range(height)]
            prefix = [0.0]
            for value in column:
                prefix.append(prefix[-1] + value)
            for y in range(height):
                out[y][x] = (prefix[min(height, y + radius + 1)] - prefix[max(0, y - radius)]) / (2 * radius + 1)
    return out
