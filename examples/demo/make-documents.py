#!/usr/bin/env python3
"""Writes the example production: demo.lumo, loading.lumo and credits.png.

Run it from anywhere; the files land next to this script. Everything is
computed here (meshes, images, key frames), so the output is the same on
every run and the documents can be changed by editing this file and running
it again. Python's standard library only.

The timeline follows the music that make-music.py writes: 120 BPM, 104 beats.

    beats    section   on screen
    0-16     Ink       three glowing orbs stir ink on a dark lake; title
    16-40    Garden    a ring of pillars and a knot under a low sun; three cuts
    40-56    Focus     the knot close up, focus racking between pillar and knot
    56-80    Monitor   the garden shown live on monitors in a dark gallery
    80-104   Finale    the lake again with five orbs and the pillar ring; credits
"""

import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "authoring"))

import lumo  # noqa: E402
from lumo import v2, v3, v4  # noqa: E402

BPM = 120.0
LENGTH = 104.0

# ---------------------------------------------------------------------------
# Document building: every node is made through the authoring module
# (authoring/lumo.py), which checks its class, slots and values against the
# player's own table; these short names keep the scene code below compact.


def const(value):
    """A slot's default value."""
    return value


def link(node, default=None):
    """A connection. Value slots of numbers, vectors and strings also carry
    a "default", which they fall back to without it."""
    return lumo.link(node, default)


def flink(node):
    return link(node, 0.0)


def v3link(node):
    return link(node, v3(0.0, 0.0, 0.0))


def links(nodes):
    return list(nodes)


spline = lumo.spline


def vec3_of(doc, name, x=0.0, y=0.0, z=0.0):
    """A "Floats To Vec3" whose inputs are numbers or nodes (given as ("id", node))."""
    slots = {}
    for key, value in (("X", x), ("Y", y), ("Z", z)):
        slots[key] = flink(value[1]) if isinstance(value, tuple) else const(value)
    return doc.add("Floats To Vec3", name, slots)


def vec4_of(doc, name, x=0.0, y=0.0, z=0.0, w=0.0):
    slots = {}
    for key, value in (("X", x), ("Y", y), ("Z", z), ("W", w)):
        slots[key] = flink(value[1]) if isinstance(value, tuple) else const(value)
    return doc.add("Floats To Vec4", name, slots)


def ref(node_id):
    return ("id", node_id)


# ---------------------------------------------------------------------------
# Shader stubs carried by the documents. The engine's own stubs (the solid
# material, shadows, post-processing, the fluid step) come from engine/main.

OVERLAY_VERTEX = """:name "overlay-vertex"
:param float visible
:output vec2 vUv
// Draws a "Plane" of Size 1 (x and z from -1 to 1) over the whole target,
// whatever the camera; vUv runs from 0 to 1 with y up. While visible is 0
// or less (a flash or a fade at rest, the echo between beats) the picture
// drawn on it adds nothing, and every corner lands on one point, so the
// plane covers no pixel at all.

SHADER {
  vUv = aTexCoord;
  float shown = visible > 0.0 ? 1.0 : 0.0;
  gl_Position = vec4(vec2(aPosition.x, aPosition.z) * shown, 0.0, 1.0);
}
"""

IMAGE_VERTEX = """:name "overlay-image-vertex"
:param vec4 frame
:param vec4 tint
:global vec2 gRenderTargetSize
:output vec2 vImage
// Draws a "Plane" of Size 1 (x and z from -1 to 1) as the rectangle an image
// takes on the screen, whatever the camera: frame.xy is its centre in
// screen units (0 to 1), frame.z its width as a share of the screen width,
// frame.w its height over its width; frame.w < 0 turns it upside down (for
// images whose first row is their top). vImage runs from 0 to 1 across the
// image, y up. While tint's alpha is 0 or less the image is invisible and
// the rectangle shrinks to a point.

SHADER {
  float aspect = gRenderTargetSize.x / max(gRenderTargetSize.y, 1.0);
  vec2 size = vec2(frame.z, frame.z * abs(frame.w) * aspect);
  vImage = aTexCoord;
  if (frame.w < 0.0) {
    vImage.y = 1.0 - vImage.y;
  }
  vec2 corner = vec2(aPosition.x, aPosition.z) * size * (tint.a > 0.0 ? 1.0 : 0.0);
  gl_Position = vec4(frame.xy * 2.0 - 1.0 + corner, 0.0, 1.0);
}
"""

SURFACE_VERTEX = """:name "surface-vertex"
:global mat4 gView
:global mat4 gProjection
:global mat4 gSkylightTransformation
:output vec3 vViewPosition
:output vec3 vViewNormal
:output vec2 vTexCoord
:output vec4 vSkylightPosition
:output vec3 vObjectNormal
// Places a mesh like the engine's solid pass does (engine matrices are
// transposed in GLSL, so points multiply from the left) and hands on what
// the production's surfaces shade with.

SHADER {
  vec4 position = vec4(aPosition, 1.0);
  vec4 viewPosition = position * gView;
  vViewPosition = viewPosition.xyz;
  vViewNormal = (vec4(aNormal, 0.0) * gView).xyz;
  vTexCoord = aTexCoord;
  vSkylightPosition = position * gSkylightTransformation;
  vObjectNormal = aNormal;
  gl_Position = viewPosition * gProjection;
}
"""

# The share of skylight that reaches a point, read from the shadow map the
# way the engine's solid stub stores it (z mirrored: 0 nearest the light).
SHADOW_FUNCTION = """float inkSkylight(vec4 lightClip) {
  if (!(gSkylightTextureSizeRecip > 0.0) || lightClip.w <= 0.0) {
    return 1.0;
  }
  vec3 coord = (lightClip.xyz / lightClip.w) * 0.5 + 0.5;
  coord.z = 1.0 - coord.z;
  if (any(lessThan(coord, vec3(0.0))) || any(greaterThan(coord, vec3(1.0)))) {
    return 1.0;
  }
  float lit = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      vec2 at = coord.xy + vec2(x, y) * 1.5 * gSkylightTextureSizeRecip;
      lit += coord.z - 0.004 <= texture(gSkylightTexture, at).r ? 1.0 : 0.0;
    }
  }
  return lit / 9.0;
}
"""

LAKE_FRAGMENT = """:name "ink-lake-fragment"
:param vec3 deep
:param float inkGain
:global mat4 gCamera
:global vec3 gSkylightDirection
:global vec3 gSkylightColor
:global float gSkylightAmbient
:global float gSkylightTextureSizeRecip
:global sampler2D gSkylightTexture
:global sampler2D gFluidColor
:input vec3 vViewPosition
:input vec3 vViewNormal
:input vec2 vTexCoord
:input vec4 vSkylightPosition
:output vec4 GBufferTargetA
// A dark, glossy lake that shows the fluid's dye. The "Plane" it is drawn
// on spans the fluid's square, so its texture coordinate is the dye's.

""" + SHADOW_FUNCTION + """
SHADER {
  vec3 ink = texture(gFluidColor, vTexCoord).rgb * inkGain;
  // Soft compression keeps thick ink from clipping to flat white.
  ink = ink / (1.0 + 0.35 * ink);
  vec3 normal = normalize(vViewNormal);
  vec3 toLight = -normalize((vec4(gSkylightDirection, 0.0) * gCamera).xyz);
  vec3 toEye = normalize(-vViewPosition);
  float light = inkSkylight(vSkylightPosition);
  float diffuse = max(dot(normal, toLight), 0.0) * light;
  float gloss = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), 400.0) * light;
  float fresnel = pow(1.0 - max(dot(normal, toEye), 0.0), 4.0);
  vec3 color = deep * (gSkylightAmbient + 0.6 * diffuse) + ink + gSkylightColor * (0.3 * gloss)
               + vec3(0.05, 0.08, 0.12) * fresnel;
  GBufferTargetA = vec4(color, 1.0);
}
"""

ORB_FRAGMENT = """:name "orb-fragment"
:param vec3 glow
:input vec3 vViewPosition
:input vec3 vViewNormal
:output vec4 GBufferTargetA
// A glowing orb: brighter towards its rim, and bright enough to bloom.

SHADER {
  vec3 normal = normalize(vViewNormal);
  float facing = max(dot(normal, normalize(-vViewPosition)), 0.0);
  float rim = pow(1.0 - facing, 2.0);
  GBufferTargetA = vec4(glow * (0.7 + 1.6 * rim), 1.0);
}
"""

BRUSH_VERTEX = """:name "fluid-brush-vertex"
:param float fieldSize
:global mat4 gWorld
:output vec2 vBrush
:output vec2 vField
// Draws a drawable's small "Plane" into a fluid that lies under a lake of
// half-width fieldSize: world x and z become the fluid's x and y. The
// drawable's own placement (gWorld) moves the brush. vBrush runs from -1 to
// 1 across the brush, vField from -1 to 1 across the fluid.

SHADER {
  vec3 world = (vec4(aPosition, 1.0) * gWorld).xyz;
  vBrush = aTexCoord * 2.0 - 1.0;
  vField = world.xz / fieldSize;
  gl_Position = vec4(vField, 0.0, 1.0);
}
"""

DYE_FRAGMENT = """:name "fluid-dye-fragment"
:param vec4 dye
:input vec2 vBrush
:output vec4 GBufferTargetA
// A soft round splat of dye, added every frame the brush is drawn.

SHADER {
  float weight = exp(-4.0 * dot(vBrush, vBrush));
  GBufferTargetA = dye * weight;
}
"""

PUSH_FRAGMENT = """:name "fluid-push-fragment"
:param vec3 push
:input vec2 vBrush
:input vec2 vField
:output vec4 GBufferTargetA
// Adds velocity under the brush, in texture widths per beat each frame:
// push.x away from the fluid's centre, push.y around it (counter-clockwise)
// and push.z of swirl around the brush's own centre.

SHADER {
  float weight = exp(-4.0 * dot(vBrush, vBrush));
  vec2 outward = length(vField) > 1e-4 ? normalize(vField) : vec2(0.0);
  vec2 around = vec2(-outward.y, outward.x);
  vec2 swirl = vec2(-vBrush.y, vBrush.x) * push.z;
  GBufferTargetA = vec4((outward * push.x + around * push.y + swirl) * weight, 0.0, 0.0);
}
"""

SCREEN_FRAGMENT = """:name "monitor-screen-fragment"
:param float scanTime
:param vec4 tint
:global sampler2D gSquareTexture1
:input vec2 vTexCoord
:input vec3 vObjectNormal
:output vec4 GBufferTargetA
// A monitor: the front (+z) face of a thin "Cube" shows the square buffer
// as a slightly curved picture with scanlines; the other faces are dark
// plastic. The cube's +z face has its texture coordinates mirrored on
// both axes, hence 1 - uv.

SHADER {
  if (vObjectNormal.z < 0.5) {
    GBufferTargetA = vec4(0.02, 0.02, 0.025, 1.0);
    return;
  }
  vec2 uv = vec2(1.0) - vTexCoord;
  vec2 centred = uv - 0.5;
  uv = 0.5 + centred * (1.0 + 0.12 * dot(centred, centred));
  vec3 picture = texture(gSquareTexture1, saturate(uv)).rgb;
  float lines = 0.82 + 0.18 * sin((uv.y * 180.0 - scanTime * 6.0) * PI);
  float vignette = saturate(1.4 - 2.2 * length(centred));
  GBufferTargetA = vec4(picture * lines * vignette * tint.rgb * tint.a + vec3(0.01), 1.0);
}
"""

ECHO_FRAGMENT = """:name "echo-fragment"
:param float amount
:param vec2 centre
:global sampler2D gSecondaryTexture
:input vec2 vUv
:output vec4 GBufferTargetA
// Adds a zoom blur of the picture drawn so far (copied into the secondary
// buffer by this clip), streaking out from centre; amount 0 adds nothing.

SHADER {
  vec3 sum = vec3(0.0);
  for (int i = 1; i <= 8; ++i) {
    float scale = 1.0 - 0.012 * float(i);
    sum += texture(gSecondaryTexture, centre + (vUv - centre) * scale).rgb;
  }
  GBufferTargetA = vec4(sum * (amount / 8.0), 1.0);
}
"""

IMAGE_FRAGMENT = """:name "overlay-image-fragment"
:param sampler2D image
:param mat4 uvTransform
:param vec4 tint
:input vec2 vImage
:output vec4 GBufferTargetA
// Lays an image over the picture, on the rectangle IMAGE_VERTEX places:
// uvTransform moves the image within it (what it moves out of the
// rectangle is not drawn), tint multiplies the colour and its alpha fades
// the whole image.

SHADER {
  vec2 uv = (vec4(vImage, 0.0, 1.0) * uvTransform).xy;
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) {
    discard;
  }
  vec4 texel = texture(image, uv);
  GBufferTargetA = vec4(texel.rgb * tint.rgb, texel.a * tint.a);
}
"""

FILL_FRAGMENT = """:name "fill-fragment"
:param vec4 color
:output vec4 GBufferTargetA
// One colour over the whole target, its alpha share of it: with additive
// blending a flash of color.rgb x color.a, with alpha blending a fade to
// black (the colour then counts twice, so fade to other colours with care).

SHADER {
  GBufferTargetA = vec4(color.rgb * color.a, color.a);
}
"""

SKY_FRAGMENT = """:name "sky-fragment"
:param vec3 horizon
:param vec3 zenith
:input vec2 vUv
:output vec4 GBufferTargetA
// A vertical gradient behind everything (drawn first, depth test passes).

SHADER {
  float t = smoothstep(0.0, 1.0, vUv.y);
  GBufferTargetA = vec4(mix(horizon, zenith, t), 1.0);
}
"""


class Stubs:
    """Stub nodes and passes of one document, made on first use."""

    def __init__(self, doc):
        self.doc = doc
        self.made = {}

    def stub(self, key, text):
        if key not in self.made:
            self.made[key] = self.doc.add("Stub", key, source=text)
        return self.made[key]

    def pass_(self, name, vertex, fragment, face=0.5, blending=1.0, params=None, fluid=None):
        """A "Pass": vertex and fragment stub ids, face mode, blending and
        fluid slots (dict of slot name -> fluid id)."""
        slots = {"Vertex shader": link(vertex), "Fragment shader": link(fragment),
                 "Face mode": const(face), "Blending": const(blending)}
        for slot, fluid_id in (fluid or {}).items():
            slots[slot] = links([fluid_id])
        return self.doc.add("Pass", name, slots)


PARAM_DEFAULTS = {"float": 0.0, "vec2": v2(0, 0), "vec3": v3(0, 0, 0), "vec4": v4(0, 0, 0, 0)}


def stub_with_params(doc, name, text, params):
    """A stub node of its own (not shared) whose parameters are set or connected."""
    types = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) >= 3 and words[0] == ":param":
            types[words[2]] = words[1]
    slots = {}
    for key, value in params.items():
        if isinstance(value, tuple):
            slots[key] = link(value[1], PARAM_DEFAULTS.get(types[key]))
        else:
            slots[key] = const(value)
    return doc.add("Stub", name, slots, source=text)


# ---------------------------------------------------------------------------
# Images and meshes

text_image = lumo.text_image
texture_payload = lumo.texture_payload
write_png = lumo.write_png


def tile_image(size):
    """A stone-tile pattern for the garden floor: light slabs, dark joints."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u, v = x / size, y / size
            joint = min(min(u, 1 - u), min(v, 1 - v)) * size
            edge = min(1.0, joint / 2.5)
            speckle = ((x * 73 + y * 151) % 17) / 17.0 * 0.06
            shade = (0.55 + speckle) * (0.45 + 0.55 * edge)
            row.append((shade, shade * 0.98, shade * 0.94, 1.0))
        rows.append(row)
    return rows


def torus_knot(p=2, q=3, segments=128, sides=12, radius=1.0, tube=0.28):
    """A (p, q) torus knot as a "Static Mesh" payload: position, texture
    coordinate and normal (format 7), triangles wound clockwise seen from
    outside like the engine's own meshes."""

    def curve(t):
        r = radius * (2.0 + math.cos(q * t)) / 3.0
        return (r * math.cos(p * t), radius * -math.sin(q * t) / 3.0 * 1.4, r * math.sin(p * t))

    def sub(a, b):
        return (a[0] - b[0], a[1] - b[1], a[2] - b[2])

    def cross(a, b):
        return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])

    def norm(a):
        length = math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
        return (a[0] / length, a[1] / length, a[2] / length)

    vertices = []
    for i in range(segments + 1):
        t = 2 * math.pi * i / segments
        centre = curve(t)
        ahead = curve(t + 1e-3)
        tangent = norm(sub(ahead, centre))
        side = norm(cross(tangent, (0.0, 1.0, 0.0)))
        up = cross(side, tangent)
        for j in range(sides + 1):
            a = 2 * math.pi * j / sides
            n = tuple(math.cos(a) * side[k] + math.sin(a) * up[k] for k in range(3))
            position = tuple(centre[k] + tube * n[k] for k in range(3))
            vertices += [round(c, 4) for c in position]
            vertices += [round(i / segments * 4.0, 4), round(j / sides, 4)]
            vertices += [round(c, 4) for c in n]
    indices = []
    ring = sides + 1
    for i in range(segments):
        for j in range(sides):
            a, b = i * ring + j, (i + 1) * ring + j
            # Along the tube and around it: (a, a + 1, b) runs clockwise
            # seen from outside.
            indices += [a, a + 1, b, b, a + 1, b + 1]
    return {"format": 7, "vertexcount": (segments + 1) * ring, "vertices": vertices,
            "indexcount": len(indices), "indices": indices}


# ---------------------------------------------------------------------------
# The production


def orbit_keys(radius, turns_per_beat, phase, start, end, step, wobble=0.0, axis="x"):
    """Key frames of one coordinate of a circle walked at a steady pace."""
    points = []
    t = start
    while t <= end + 1e-6:
        angle = phase + 2 * math.pi * turns_per_beat * t
        r = radius * (1.0 + wobble * math.sin(angle * 2.3 + phase))
        points.append((t, r * (math.cos(angle) if axis == "x" else math.sin(angle))))
        t += step
    return points


class Demo:
    def __init__(self):
        self.doc = lumo.Document()
        self.stubs = Stubs(self.doc)
        d = self.doc
        self.properties = d.add("Properties", "Tempo", {"BPM": const(BPM)})
        self.scene_time = d.add("Scene Time", "Clip time")
        self.global_time = d.add("Global Time", "Beat")
        self.plane = d.add("Plane", "Unit plane", {"Resolution": const(0), "Size": const(1.0)})
        self.brush = d.add("Plane", "Brush", {"Resolution": const(0), "Size": const(0.35)})
        self.surface = self.stubs.stub("surface", SURFACE_VERTEX)
        self.identity = d.add("Matrix", "Image placement")
        self.deep_water = d.add("Vec3", "Deep water", value=v3(0.02, 0.035, 0.06))

    # -- small scenes drawn over the picture -------------------------------------

    def overlay_scene(self, name, vertex, fragment, blending, vertex_params, params):
        """A scene of one "Plane" drawn with stubs of its own, whatever the
        camera: the vertex stub places it, the fragment stub colours it."""
        d = self.doc
        vertex_stub = stub_with_params(d, name + " vertex", vertex, vertex_params)
        stub = stub_with_params(d, name + " stub", fragment, params)
        render = self.stubs.pass_(name + " pass", vertex_stub, stub, blending=blending)
        material = d.add("Material", name + " material", {"Solid Pass": link(render)})
        drawable = d.add("Drawable", name, {"Mesh": link(self.plane), "Material": link(material)})
        camera = d.add("Camera", name + " camera")
        return d.add("Scene", name + " scene", {
            "Drawables": links([drawable]), "Camera": link(camera), "Disable Z prepass": const(1.0)})

    def image_scene(self, name, image, frame, alpha_keys):
        """An image on its own rectangle of the screen (see IMAGE_VERTEX),
        faded by alpha_keys."""
        d = self.doc
        alpha = spline(d, name + " alpha", alpha_keys)
        tint = vec4_of(d, name + " tint", 1.0, 1.0, 1.0, ref(alpha))
        return self.overlay_scene(name, IMAGE_VERTEX, IMAGE_FRAGMENT, 0.0, {"frame": frame, "tint": ref(tint)},
                                  {"image": ref(image), "uvTransform": ref(self.identity), "tint": ref(tint)})

    def fill_scene(self, name, rgb, alpha_spline, blending):
        d = self.doc
        color = vec4_of(d, name + " colour", rgb[0], rgb[1], rgb[2], ref(alpha_spline))
        return self.overlay_scene(name, OVERLAY_VERTEX, FILL_FRAGMENT, blending, {"visible": ref(alpha_spline)},
                                  {"color": ref(color)})

    # -- the lake with its fluid -------------------------------------------------

    def lake(self, name, field_size, orbs, camera, curl, iterations, dissipation):
        """A fluid under a lake plane, stirred by orbs.

        orbs: list of dicts with path (x keys, z keys), height, glow, dye
        (vec4 or node), push (vec3 or node)."""
        d = self.doc
        fluid = d.add("Fluid", name + " fluid", {
            "Curl": const(curl), "Iterations": const(iterations), "Pressure Fade": const(0.9),
            "Velocity Dissipation": const(0.6), "Color Dissipation": const(dissipation)})
        size = d.add("Float", name + " half-width", value=float(field_size))
        brush_vertex = stub_with_params(d, name + " brush", BRUSH_VERTEX, {"fieldSize": ref(size)})
        lake_stub = stub_with_params(d, name + " surface", LAKE_FRAGMENT,
                                     {"deep": ref(self.deep_water), "inkGain": 1.0})
        lake_pass = self.stubs.pass_(name + " surface pass", self.surface, lake_stub, face=0.0,
                                     fluid={"Fluid source": fluid})
        lake_material = d.add("Material", name + " surface material", {"Solid Pass": link(lake_pass)})
        lake_mesh = d.add("Plane", name + " surface mesh", {"Resolution": const(3), "Size": const(field_size)})
        drawables = [d.add("Drawable", name + " surface", {"Mesh": link(lake_mesh), "Material": link(lake_material)})]

        orb_mesh = d.add("Geosphere", name + " orb mesh", {"Resolution": const(3), "Size": const(0.22)})
        for index, orb in enumerate(orbs):
            label = "%s orb %d" % (name, index + 1)
            x = spline(d, label + " x", orb["x"])
            z = spline(d, label + " z", orb["z"])
            y = orb["height"]
            place = vec3_of(d, label + " place", ref(x), y, ref(z))
            glow_stub = stub_with_params(d, label + " glow", ORB_FRAGMENT, {"glow": orb["glow"]})
            dye_stub = stub_with_params(d, label + " dye", DYE_FRAGMENT, {"dye": orb["dye"]})
            push_stub = stub_with_params(d, label + " push", PUSH_FRAGMENT, {"push": orb["push"]})
            solid = self.stubs.pass_(label + " glow pass", self.surface, glow_stub, face=0.0)
            dye = self.stubs.pass_(label + " dye pass", brush_vertex, dye_stub, blending=0.5,
                                   fluid={"Fluid color target": fluid})
            push = self.stubs.pass_(label + " push pass", brush_vertex, push_stub, blending=0.5,
                                    fluid={"Fluid velo target": fluid})
            orb_material = d.add("Material", label + " material", {"Solid Pass": link(solid)})
            dye_material = d.add("Material", label + " dye material", {"Fluid Pass": link(dye)})
            push_material = d.add("Material", label + " push material", {"Fluid Pass": link(push)})
            stirrer = d.add("Drawable", label + " stirrer", {"Mesh": link(self.brush), "Material": link(push_material)})
            brush = d.add("Drawable", label + " brush", {"Mesh": link(self.brush), "Material": link(dye_material)})
            # A drawable without a mesh draws its children for every kind: the
            # orb shows in the solid pass, the brushes in the fluid pass.
            orb = d.add("Drawable", label + " body", {"Mesh": link(orb_mesh), "Material": link(orb_material)})
            drawables.append(d.add("Drawable", label, {"Move": v3link(place), "Children": links([orb, brush, stirrer])}))
        return fluid, drawables

    # -- the garden ----------------------------------------------------------------

    def garden(self):
        d = self.doc
        tiles = d.add("Texture", "Floor tiles", **texture_payload(tile_image(64)))
        floor_mesh = d.add("Plane", "Garden floor mesh", {"Resolution": const(2), "Size": const(14.0)})
        floor_material = d.add("Solid Material", "Stone", {
            "color": const(v3(0.9, 0.86, 0.8)), "diffuseTexture": link(tiles),
            "specular": const(0.15), "shininess": const(12.0)})
        self.floor = d.add("Drawable", "Garden floor", {"Mesh": link(floor_mesh), "Material": link(floor_material)})

        # One pillar, instanced by ghosts: where it stands and its colour are
        # the ghosts' own; the cap and the shapes are shared.
        pillar_mesh = d.add("Cube", "Pillar mesh", {"SizeX": const(0.28), "SizeY": const(1.0), "SizeZ": const(0.28)})
        cap_mesh = d.add("PolarSphere", "Cap mesh", {"Resolution": const(16), "Size": const(0.3)})
        cap_material = d.add("Solid Material", "Cap", {
            "color": const(v3(1.0, 0.85, 0.6)), "emissive": const(1.4)})
        pillar_material = d.add("Solid Material", "Pillar paint", {
            "color": lumo.exposed(v3(0.8, 0.8, 0.8)),
            "specular": const(0.4), "shininess": const(24.0)})
        cap = d.add("Drawable", "Pillar cap", {"Mesh": link(cap_mesh), "Material": link(cap_material),
                                                "Move": const(v3(0.0, 1.35, 0.0))})
        pillar = d.add("Drawable", "Pillar", {
            "Mesh": link(pillar_mesh), "Material": link(pillar_material), "Children": links([cap]),
            "Move": lumo.exposed(v3(0.0, 1.0, 0.0))})

        # Pillars hop on the kick; the ring's two halves on alternate beats.
        # Pillars hop on the kick: every other one on every beat, the rest
        # higher on every second beat.
        hops = [spline(d, "Pillar hop every beat", [(0.0, 1.0)], spike=(1.0, 0.4, 2.0, [(0.0, 0.35)])),
                spline(d, "Pillar hop every other beat", [(0.0, 1.0)], spike=(2.0, 0.6, 2.0, [(0.0, 0.9)]))]
        ghosts = []
        count = 10
        for i in range(count):
            angle = 2 * math.pi * i / count
            hue = i / count
            color = (0.55 + 0.45 * math.cos(2 * math.pi * hue), 0.55 + 0.45 * math.cos(2 * math.pi * (hue - 1 / 3)),
                     0.55 + 0.45 * math.cos(2 * math.pi * (hue - 2 / 3)))
            height = ref(hops[i % 2])
            place = vec3_of(d, "Pillar %d place" % (i + 1), 5.0 * math.cos(angle), height, 5.0 * math.sin(angle))
            ghosts.append(d.add("ghost", "Pillar %d" % (i + 1), {
                "Original": link(pillar), "Move": v3link(place), "color": const(v3(*color))}))
        self.ring = d.add("Drawable", "Pillar ring", {"Children": links(ghosts)})

        knot_mesh = d.add("Static Mesh", "Knot mesh", **torus_knot())
        knot_material = d.add("Solid Material", "Copper", {
            "color": const(v3(0.95, 0.5, 0.25)), "specular": const(0.9), "shininess": const(48.0)})
        spin = d.add("MAdd", "Knot spin", {"A": flink(self.scene_time), "B": const(0.35), "C": const(0.0)})
        tilt = d.add("Float To Float", "Knot tilt", {"X": flink(spline(d, "Knot sway", [(0.0, 0.0)],
                                                                        noise=[(0.0, 0.5)], noise_velocity=0.6))})
        turn = vec3_of(d, "Knot turn", ref(tilt), ref(spin), 0.0)
        bob = spline(d, "Knot bob", [(0.0, 2.0)], spike=(1.0, 0.5, 3.0, [(0.0, 0.35)]))
        knot_place = vec3_of(d, "Knot place", 0.0, ref(bob), 0.0)
        self.knot = d.add("Drawable", "Knot", {
            "Mesh": link(knot_mesh), "Material": link(knot_material), "Rotate": v3link(turn),
            "Move": v3link(knot_place), "Scale": const(0.45), "Force shadow center": const(0.0)})
        return [self.floor, self.ring, self.knot]

    def garden_scene(self, name, camera, dof=None, light=v3(-0.5, -0.9, -0.35)):
        d = self.doc
        slots = {"Drawables": links(self.garden_drawables), "Camera": link(camera),
                 "Skylight direction": const(light), "Skylight color": const(v3(1.0, 0.93, 0.82)),
                 "Ambient factor": const(0.22), "Shadow map size": const(v3(9.0, 9.0, 30.0)),
                 "Sample spread": const(2.0)}
        if dof:
            slots.update(dof)
        return d.add("Scene", name, slots)

    def build(self):
        d = self.doc
        self.garden_drawables = self.garden()
        clips = []

        def clip(name, scene, start, length, track=0, fake=None, clear=(1, 1), copy=0, square=0, after=0):
            slots = {"scene": link(scene), "Start time": const(start), "Clip Length": const(length),
                     "Track": const(track), "Clear color buffer": const(clear[0]),
                     "Clear depth buffer": const(clear[1])}
            if fake is not None:
                slots["Fake start time"] = const(fake)
            if copy:
                slots["Copy to secondary buffer"] = const(1.0)
            if square:
                slots["Target square buffer"] = const(1.0)
            if after:
                slots["After postprocess"] = const(1.0)
            clips.append(d.add("Clip", name, slots))

        # ---- Ink: 0-16 -------------------------------------------------------
        ink_orbs = []
        palette = [((1.0, 0.45, 0.15), (1.6, 0.5, 0.12)), ((0.2, 0.6, 1.0), (0.2, 0.7, 1.8)),
                   ((0.9, 0.25, 0.8), (1.3, 0.25, 1.2))]
        for k in range(3):
            phase = 2 * math.pi * k / 3
            glow, dye = palette[k]
            ink_orbs.append({
                "x": orbit_keys(2.3, 1 / 16, phase, 0.0, 17.0, 0.5, 0.18, "x"),
                "z": orbit_keys(2.3, 1 / 16, phase, 0.0, 17.0, 0.5, 0.18, "z"),
                "height": 0.45, "glow": v3(*glow), "dye": v4(dye[0] * 0.035, dye[1] * 0.035, dye[2] * 0.035, 0.035),
                "push": v3(0.06, -0.12, 0.5)})
        ink_camera_height = spline(d, "Ink camera tilt", [(0.0, 1.25), (16.0, 0.7)])
        ink_camera_turn = spline(d, "Ink camera turn", [(0.0, 0.3), (16.0, -0.5)], noise=[(0.0, 0.04)],
                                 noise_velocity=0.5)
        ink_camera = d.add("Camera", "Ink camera", {
            "Distance": flink(spline(d, "Ink camera distance", [(0.0, 9.5), (16.0, 7.0)])),
            "Orientation": v3link(vec3_of(d, "Ink camera angles", ref(ink_camera_height), ref(ink_camera_turn), 0.0)),
            "Target": const(v3(0.0, 0.0, 0.0)), "Far Z": const(60.0)})
        ink_fluid, ink_drawables = self.lake("Ink", 4.0, ink_orbs, ink_camera, curl=12.0, iterations=16, dissipation=0.75)
        ink = d.add("Scene", "Ink", {"Drawables": links(ink_drawables), "Camera": link(ink_camera),
                                      "Fluids": links([ink_fluid]),
                                      "Skylight direction": const(v3(0.3, -1.0, 0.45)),
                                      "Ambient factor": const(0.35), "Shadow map size": const(v3(5.0, 5.0, 20.0))})
        clip("Ink", ink, 0.0, 16.0)

        # ---- Garden: 16-40, three shots -------------------------------------
        wide_turn = spline(d, "Wide orbit", [(0.0, 0.4), (8.0, 1.3)], noise=[(0.0, 0.03)], noise_velocity=0.7)
        wide_distance = spline(d, "Wide push", [(0.0, 13.0), (8.0, 11.0)],
                               spike=(1.0, 0.35, 2.0, [(0.0, -0.6)]))
        wide = d.add("Camera", "Wide camera", {
            "Distance": flink(wide_distance),
            "Orientation": v3link(vec3_of(d, "Wide angles", 0.42, ref(wide_turn), 0.0)),
            "Target": const(v3(0.0, 1.2, 0.0)), "Far Z": const(80.0)})
        low_turn = spline(d, "Low orbit", [(0.0, 2.4), (8.0, 3.4)], noise=[(0.0, 0.05)], noise_velocity=0.4)
        low = d.add("Camera", "Low camera", {
            "Distance": const(9.0),
            "Orientation": v3link(vec3_of(d, "Low angles", 0.12, ref(low_turn), 0.0)),
            "Target": const(v3(0.0, 1.6, 0.0)), "Shake": const(0.06), "ShakeTime": flink(self.scene_time),
            "ShakeSpeed": const(1.5), "Far Z": const(80.0)})
        # The top shot turns in steps, one per beat, on the kick.
        top_turn = spline(d, "Top steps", [(0.0, 0.0)], quantize=(1.0, [(0.0, 0.0), (8.0, 2.0)]))
        top = d.add("Camera", "Top camera", {
            "Distance": flink(spline(d, "Top rise", [(0.0, 9.0), (8.0, 12.0)])),
            "Orientation": v3link(vec3_of(d, "Top angles", 1.05, ref(top_turn), 0.0)),
            "Target": const(v3(0.0, 0.5, 0.0)), "Far Z": const(80.0)})
        clip("Garden wide", self.garden_scene("Garden wide", wide), 16.0, 8.0)
        clip("Garden low", self.garden_scene("Garden low", low, light=v3(0.6, -0.7, -0.3)), 24.0, 8.0)
        clip("Garden top", self.garden_scene("Garden top", top), 32.0, 8.0)

        # ---- Focus: 40-56, depth of field ------------------------------------
        focus_camera = d.add("Camera", "Focus camera", {
            "Distance": flink(spline(d, "Focus dolly", [(0.0, 5.2), (16.0, 3.6)])),
            "Orientation": v3link(vec3_of(d, "Focus angles", 0.18,
                                        ref(spline(d, "Focus orbit", [(0.0, -0.35), (16.0, 0.45)],
                                                   noise=[(0.0, 0.02)], noise_velocity=0.5)), 0.0)),
            "Target": const(v3(0.0, 2.0, 0.0)), "Far Z": const(60.0)})
        # Focus starts on the knot, racks out to the pillars behind it and back.
        rack = spline(d, "Focus rack", [(0.0, 5.2), (6.0, 5.0), (8.0, 9.5), (12.0, 9.5), (14.0, 3.8), (16.0, 3.6)])
        focus = self.garden_scene("Focus", focus_camera, dof={
            "DOF enabled": const(1.0), "DOF focus distance": flink(rack), "DOF blur": const(12.0),
            "DOF scale": const(2.5)}, light=v3(0.4, -0.8, -0.55))
        clip("Focus", focus, 40.0, 16.0, fake=36.0)

        # ---- Monitor: 56-80 ---------------------------------------------------
        feed_turn = spline(d, "Feed orbit", [(0.0, 0.0), (24.0, 4.0)], linear=True)
        feed_camera = d.add("Camera", "Feed camera", {
            "Distance": flink(spline(d, "Feed distance", [(0.0, 10.0)], spike=(1.0, 0.4, 2.0, [(0.0, -1.2)]))),
            "Orientation": v3link(vec3_of(d, "Feed angles", 0.5, ref(feed_turn), 0.0)),
            "Target": const(v3(0.0, 1.2, 0.0)), "Far Z": const(80.0)})
        feed = self.garden_scene("Feed", feed_camera)
        clip("Monitor feed", feed, 56.0, 24.0, square=1)
        gallery = self.gallery()
        clip("Gallery", gallery, 56.0, 24.0, track=1)
        echo_amount = spline(d, "Echo pulse", [(0.0, 0.0)], spike=(1.0, 0.5, 2.0, [(0.0, 0.3), (20.0, 0.3), (24.0, 0.6)]))
        amount = d.add("Float To Float", "Echo amount", {"X": flink(echo_amount)})
        echo = self.overlay_scene("Echo", OVERLAY_VERTEX, ECHO_FRAGMENT, 0.5, {"visible": ref(amount)}, {
            "amount": ref(amount), "centre": ref(d.add("Vec2", "Echo centre", value=v2(0.5, 0.52)))})
        clip("Echo", echo, 56.0, 24.0, track=2, clear=(0, 1), copy=1)

        # ---- Finale: 80-104 ---------------------------------------------------
        finale_orbs = []
        colours = [(1.0, 0.35, 0.1), (0.15, 0.55, 1.0), (0.95, 0.2, 0.7), (0.3, 1.0, 0.5), (1.0, 0.85, 0.2)]
        for k in range(5):
            phase = 2 * math.pi * k / 5
            radius = 2.6 if k % 2 else 1.6
            speed = (1 / 12) * (1 if k % 2 else -1.4)
            glow = colours[k]
            pulse = spline(d, "Finale dye %d" % (k + 1), [(0.0, 0.006), (16.0, 0.006), (24.0, 0.0)],
                           spike=(2.0, 0.5, 2.0, [(0.0, 0.035)]))
            # Each colour channel is the pulse times the orb's colour.
            gains = [d.add("MAdd", "Finale dye %d %s" % (k + 1, key), {"A": flink(pulse), "B": const(channel)})
                     for channel, key in zip(glow, "RGB")]
            dye = vec4_of(d, "Finale dye colour %d" % (k + 1), *(ref(g) for g in gains), ref(pulse))
            finale_orbs.append({
                "x": orbit_keys(radius, speed, phase, 0.0, 25.0, 0.5, 0.1, "x"),
                "z": orbit_keys(radius, speed, phase, 0.0, 25.0, 0.5, 0.1, "z"),
                "height": 0.5, "glow": v3(*(c * 1.6 for c in glow)), "dye": ref(dye),
                "push": v3(0.05, 0.12 if k % 2 else -0.12, 0.6 if k % 2 else -0.6)})
        finale_turn = spline(d, "Finale orbit", [(0.0, 0.9), (24.0, 2.6)], noise=[(0.0, 0.03)], noise_velocity=0.6)
        finale_camera = d.add("Camera", "Finale camera", {
            "Distance": flink(spline(d, "Finale distance", [(0.0, 8.5), (16.0, 11.0), (24.0, 14.0)],
                                    spike=(1.0, 0.3, 2.0, [(0.0, -0.5), (16.0, 0.0)]))),
            "Orientation": v3link(vec3_of(d, "Finale angles",
                                        ref(spline(d, "Finale tilt", [(0.0, 0.95), (24.0, 0.55)])),
                                        ref(finale_turn), 0.0)),
            "Target": const(v3(0.0, 0.3, 0.0)), "Far Z": const(80.0)})
        finale_fluid, finale_drawables = self.lake("Finale", 5.0, finale_orbs, finale_camera, curl=25.0,
                                                   iterations=20, dissipation=0.65)
        finale = d.add("Scene", "Finale", {
            "Drawables": links(finale_drawables + [self.ring]), "Camera": link(finale_camera),
            "Skylight direction": const(v3(-0.45, -0.8, 0.4)), "Ambient factor": const(0.3),
            "Shadow map size": const(v3(8.0, 8.0, 30.0)), "Fluids": links([finale_fluid])})
        clip("Finale", finale, 80.0, 24.0)

        # ---- Over the picture -------------------------------------------------
        flash_alpha = spline(d, "Flash", [(0.0, 0.0)], spike=(64.0, 1.5, 2.0, [(0.0, 0.45)]))
        flash = self.fill_scene("Flash", (1.0, 0.95, 0.85), flash_alpha, 0.5)
        for start in (16.0, 56.0, 80.0):
            clip("Flash at %d" % start, flash, start, 2.0, track=5, clear=(0, 0))

        title = d.add("Texture", "Title", **texture_payload(
            text_image(["LUMO"], 512, 128, 18, color=(1.0, 0.93, 0.85))))
        subtitle_rows = text_image(["A REAL-TIME DEMO PLAYER"], 512, 48, 3, color=(0.8, 0.9, 1.0))
        subtitle = d.add("Texture", "Subtitle", **texture_payload(subtitle_rows))
        title_scene = self.image_scene("Title", title, v4(0.5, 0.6, 0.42, 0.25),
                                       [(0.0, 0.0), (2.0, 0.0), (5.0, 1.0), (11.0, 1.0), (14.0, 0.0)])
        subtitle_scene = self.image_scene("Subtitle", subtitle, v4(0.5, 0.43, 0.42, 48.0 / 512.0),
                                          [(0.0, 0.0), (4.0, 0.0), (7.0, 1.0), (11.0, 1.0), (14.0, 0.0)])
        clip("Title", title_scene, 0.0, 15.0, track=6, clear=(0, 0), after=1)
        clip("Subtitle", subtitle_scene, 0.0, 15.0, track=7, clear=(0, 0), after=1)

        credits = d.add("Texture file", "Credits", {"FileName": const("credits.png")})
        credits_scene = self.image_scene("Credits", credits, v4(0.5, 0.5, 0.6, -0.5),
                                         [(0.0, 0.0), (2.0, 1.0), (14.0, 1.0), (16.0, 0.0)])
        clip("Credits", credits_scene, 86.0, 16.0, track=6, clear=(0, 0), after=1)

        fade_in = spline(d, "Fade in", [(0.0, 1.0), (2.0, 0.0)])
        fade_out = spline(d, "Fade out", [(0.0, 0.0), (8.0, 1.0)])
        clip("Fade in", self.fill_scene("Fade in", (0.0, 0.0, 0.0), fade_in, 0.0), 0.0, 2.0, track=7,
             clear=(0, 0), after=1)
        clip("Fade out", self.fill_scene("Fade out", (0.0, 0.0, 0.0), fade_out, 0.0), 96.0, 8.0, track=7,
             clear=(0, 0), after=1)

        movie = d.add("Movie", "Lumo", {"clips": links(clips)})
        everything = d.add("Graph", "Everything", {"nodes": links(d.nodes)})
        d.add("Document", "Lumo demo", {"graphs": links([everything]), "movie": link(movie),
                                        "properties": link(self.properties)})
        return d

    def gallery(self):
        """Monitors in a dark room showing the square buffer."""
        d = self.doc
        floor_mesh = d.add("Plane", "Gallery floor mesh", {"Resolution": const(1), "Size": const(12.0)})
        floor = d.add("Drawable", "Gallery floor", {"Mesh": link(floor_mesh), "Material": link(
            d.add("Solid Material", "Gallery floor paint", {"color": const(v3(0.16, 0.17, 0.2)),
                                                            "specular": const(0.5), "shininess": const(30.0)}))})
        body_mesh = d.add("Cube", "Monitor body mesh", {"SizeX": const(1.05), "SizeY": const(0.8), "SizeZ": const(0.25)})
        screen_mesh = d.add("Cube", "Monitor screen mesh", {"SizeX": const(0.95), "SizeY": const(0.7), "SizeZ": const(0.02)})
        stand_mesh = d.add("HalfCube", "Monitor stand mesh")
        body_material = d.add("Solid Material", "Monitor casing", {"color": const(v3(0.1, 0.1, 0.11)),
                                                                   "specular": const(0.6), "shininess": const(40.0)})
        tint = d.add("Vec4", "Screen tint", value=v4(1.0, 0.97, 0.92, 1.6))
        screen_stub = stub_with_params(d, "Monitor screen", SCREEN_FRAGMENT,
                                       {"scanTime": ref(self.global_time), "tint": ref(tint)})
        screen_pass = self.stubs.pass_("Monitor screen pass", self.surface, screen_stub, face=0.0)
        screen_material = d.add("Material", "Monitor screen material", {"Solid Pass": link(screen_pass)})
        stand_material = d.add("Solid Material", "Monitor stand", {"color": const(v3(0.3, 0.3, 0.32))})
        monitors = []
        for i in range(5):
            angle = (i - 2) * 0.42
            x, z = 4.2 * math.sin(angle), -4.2 * math.cos(angle) + 2.0
            screen = d.add("Drawable", "Monitor %d screen" % (i + 1), {
                "Mesh": link(screen_mesh), "Material": link(screen_material), "Move": const(v3(0.0, 0.0, 0.24))})
            stand = d.add("Drawable", "Monitor %d stand" % (i + 1), {
                "Mesh": link(stand_mesh), "Material": link(stand_material), "Move": const(v3(0.0, -1.9, -0.1)),
                "Scale": const(-0.6)})
            monitors.append(d.add("Drawable", "Monitor %d" % (i + 1), {
                "Mesh": link(body_mesh), "Material": link(body_material), "Children": links([screen, stand]),
                "Move": const(v3(x, 1.9 + (0.35 if i % 2 else 0.0), z)), "Rotate": const(v3(0.0, -angle, 0.0))}))
        sweep = spline(d, "Gallery sweep", [(0.0, -0.45), (12.0, 0.3), (24.0, -0.2)], noise=[(0.0, 0.025)],
                       noise_velocity=0.45)
        camera = d.add("Camera", "Gallery camera", {
            "Distance": flink(spline(d, "Gallery dolly", [(0.0, 6.5), (12.0, 4.8), (24.0, 6.0)])),
            "Orientation": v3link(vec3_of(d, "Gallery angles", 0.1, ref(sweep), 0.0)),
            "Target": const(v3(0.0, 1.9, 0.0)), "Field of view": const(0.9), "Far Z": const(60.0)})
        return d.add("Scene", "Gallery", {
            "Drawables": links([floor] + monitors), "Camera": link(camera),
            "Skylight direction": const(v3(0.2, -0.6, -0.8)), "Skylight color": const(v3(0.55, 0.6, 0.75)),
            "Ambient factor": const(0.18), "Shadow map size": const(v3(8.0, 8.0, 30.0))})


def loading_document():
    """A small isometric city of half cubes with the title, shown at beat 0."""
    doc = lumo.Document()
    stubs = Stubs(doc)
    properties = doc.add("Properties", "Tempo", {"BPM": const(BPM)})
    block = doc.add("HalfCube", "Block")
    paints = [doc.add("Solid Material", "Block paint %d" % k, {
        "color": const(v3(*c)), "specular": const(0.3), "shininess": const(20.0)})
        for k, c in enumerate([(0.95, 0.55, 0.3), (0.3, 0.6, 0.95), (0.85, 0.85, 0.9)])]
    blocks = []
    for gx in range(-4, 5):
        for gz in range(-4, 5):
            # Whole blocks fit their 1.1-unit cell; the scale is uniform, so
            # taller blocks are also wider.
            size = 0.45 + ((gx * 7 + gz * 13) % 5) * 0.12
            if (gx + gz) % 4 == 0:
                size = 1.0
            blocks.append(doc.add("Drawable", "Block %d %d" % (gx, gz), {
                "Mesh": link(block), "Material": link(paints[(gx * 3 + gz) % 3]),
                "Move": const(v3(gx * 1.1, -1.0, gz * 1.1)), "Scale": const(math.log2(size))}))
    camera = doc.add("Camera", "Iso camera", {"Distance": const(17.0), "Orientation": const(v3(0.62, -0.785, 0.0)),
                                              "Field of view": const(0.7)})
    city = doc.add("Scene", "City", {"Drawables": links(blocks), "Camera": link(camera),
                                      "Skylight direction": const(v3(-0.6, -1.0, -0.3)),
                                      "Ambient factor": const(0.3), "Shadow map size": const(v3(7.0, 7.0, 30.0))})
    plane = doc.add("Plane", "Unit plane", {"Resolution": const(0), "Size": const(1.0)})
    title = doc.add("Texture", "Loading", **texture_payload(
        text_image(["LUMO", "LOADING"], 384, 192, 9, color=(1.0, 0.95, 0.9))))
    identity = doc.add("Matrix", "Placement")
    placement = stub_with_params(doc, "Loading image vertex", IMAGE_VERTEX, {
        "frame": v4(0.5, 0.5, 0.34, 0.5), "tint": v4(1.0, 1.0, 1.0, 1.0)})
    image = stub_with_params(doc, "Loading image", IMAGE_FRAGMENT, {
        "image": ref(title), "uvTransform": ref(identity), "tint": v4(1.0, 1.0, 1.0, 1.0)})
    image_pass = stubs.pass_("Loading image pass", placement, image, blending=0.0)
    overlay = doc.add("Drawable", "Loading title", {"Mesh": link(plane), "Material": link(
        doc.add("Material", "Loading title material", {"Solid Pass": link(image_pass)}))})
    overlay_scene = doc.add("Scene", "Loading title", {"Drawables": links([overlay]),
                                                        "Camera": link(doc.add("Camera", "Still")),
                                                        "Disable Z prepass": const(1.0)})
    clips = [doc.add("Clip", "City", {"scene": link(city), "Clip Length": const(1.0),
                                      "Clear color buffer": const(1.0), "Clear depth buffer": const(1.0)}),
             doc.add("Clip", "Title", {"scene": link(overlay_scene), "Clip Length": const(1.0), "Track": const(1.0),
                                       "After postprocess": const(1.0)})]
    movie = doc.add("Movie", "Loading", {"clips": links(clips)})
    graph = doc.add("Graph", "Everything", {"nodes": links(doc.nodes)})
    doc.add("Document", "Loading screen", {"graphs": links([graph]), "movie": link(movie),
                                           "properties": link(properties)})
    return doc


def credits_rows():
    lines = ["LUMO PLAYER", "", "CODE, DESIGN & MUSIC", "WRITTEN FROM SCRATCH", "", "THANKS FOR WATCHING"]
    return text_image(lines, 512, 256, 3, color=(1.0, 0.95, 0.88))


def main():
    demo = Demo().build()
    (HERE / "demo.lumo").write_text(demo.text())
    (HERE / "loading.lumo").write_text(loading_document().text())
    write_png(HERE / "credits.png", credits_rows())
    classes = sorted(demo.classes)
    print("demo.lumo: %d nodes, %d classes" % (len(demo.nodes), len(classes)))


if __name__ == "__main__":
    main()
