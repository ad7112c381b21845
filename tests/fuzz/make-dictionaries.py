#!/usr/bin/env python3
"""Writes the libFuzzer dictionaries tests/fuzz/*.dict: JSON keys, class and
slot names for the document targets, stub keywords and the engine's global
names for the stub targets. Run from anywhere: python3 tests/fuzz/make-dictionaries.py"""
import os
import re

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))


def escape(word):
    out = ''
    for c in word:
        if c in '\\"':
            out += '\\' + c
        elif ' ' <= c <= '~':
            out += c
        else:
            out += '\\x%02X' % ord(c)
    return out


def write(name, words):
    seen = set()
    with open(os.path.join(here, name + '.dict'), 'w') as f:
        f.write('# libFuzzer dictionary of fuzz-%s, written by make-dictionaries.py.\n' % name)
        for word in words:
            if word not in seen:
                seen.add(word)
                f.write('"%s"\n' % escape(word))


def quoted(words):
    return ['"%s"' % w for w in words]


json_syntax = ['{', '}', '[', ']', ':', ',', 'true', 'false', 'null', '"', '\\u0000', '\\ud800', '1e309', '-0',
               '2147483648', '-2147483649', '4294967296', '0.5']
keys = ['nodes', 'node', 'id', 'name', 'position', 'slots', 'ghost', 'connect', 'default', 'value', 'source',
        'x', 'y', 'z', 'w', 'base', 'noise', 'beat_spike_frequency', 'beat_spike_intensity', 'beat_quantizer',
        'time', 'autotangent', 'breakpoint', 'linear']
classes = ['Document', 'Graph', 'Properties', 'Float', 'Vec2', 'Vec3', 'Vec4', 'Matrix', 'Global Time',
           'Scene Time', 'Float To Float', 'Floats To Vec3', 'Floats To Vec4', 'MAdd', 'Float Spline', 'Stub',
           'Doc Test Node', 'Doc Test Derived', 'Original']
spline_slots = ['Noise enabled', 'Noise velocity', 'Beat spike enabled', 'Beat spike length',
                'Beat spike easing', 'Quantizer freq', 'Time']
slots = ['graphs', 'movie', 'properties', 'BPM', 'A', 'B', 'C', 'X', 'Y', 'Z', 'W', 'Source', 'single', 'multi',
         'float', 'string', 'vec2', 'vec3', 'vec4', 'tag'] + spline_slots
stub_words = [':', ';', '=', '"', '//', '//!', '\r\n', '\n', '\\', 'SHADER', '{', '}', 'float', 'vec2', 'vec3',
              'vec4', 'mat4', 'sampler2D', 'sampler2DMS', 'sampler2DShadow', 'image2D', 'buffer', 'void', 'name',
              'returns', 'section', 'min', 'max', 'def', 'scale', 'linear', 'logarithmic', 'uniform', 'input',
              'output', 'param', 'global', 'using', 'auto', 'option', 'ui', 'macro', 'choice', ':name "s"\n',
              ':returns float\n', ':param float p\n', ':param sampler2D t\n', ':global float gTime\n',
              ':output vec4 GBufferTargetA\n', 'GBufferTargetA', 'GBufferTargetB', 'GBufferTargetC',
              'GBufferTargetD', '_CONNECTED']
with open(os.path.join(root, 'gfx', 'GlobalShaderNames.cpp')) as f:
    global_names = sorted(set(re.findall(r'"(g[A-Z][A-Za-z0-9]*)"', f.read())))

write('Document', quoted(keys) + quoted(classes) + quoted(slots) + json_syntax +
      [':name \\"s\\"\\n', ':param float ', '\\r\\n'])
write('Spline', quoted(keys[-9:]) + quoted(['value', 'slots', 'default', 'connect']) + quoted(spline_slots) +
      json_syntax + ['{"time": 0, "value": 1, "autotangent": true, "breakpoint": false, "linear": false}',
                     '3.4028236e38', '1e-45'])
write('Stub', stub_words + global_names)
write('ShaderBuilder', stub_words + global_names + ['\0'])
write('Payload', quoted(['node', 'id', 'format', 'vertexcount', 'vertices', 'indices', 'indexcount', 'width',
                         'height', 'type', 'base64', 'RGBA8', 'RGBA16', 'RGBA16F', 'RGBA32F', 'Depth',
                         'Static Mesh', 'Texture']) +
      json_syntax + ['AAAA', '/w==', '+/+/', '16384', '16385', '268435456', '67108864'])
