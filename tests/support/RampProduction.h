#pragma once

#include <string>

// A production of one clip, drawn after post-processing straight into the
// output image over the whole of it: the top half red at the "Ramp"
// spline's value (0 at beat 0, rising linearly to 1 at rampBeats and 1
// after), the bottom half pure blue. The split is at half the render
// height. The numbers are JSON number text.
inline std::string RampProduction(const std::string& bpm, const std::string& rampBeats,
                                  const std::string& clipLength) {
    return std::string(R"({"nodes": [
  {"node": "Properties", "id": 1, "slots": {"BPM": {"default": )" +
                           bpm + R"(}}},
  {"node": "Stub", "id": 2, "source": ":name \"screen\"\nSHADER {\n  gl_Position = vec4(aPosition.xz, 0.0, 1.0);\n}\n"},
  {"node": "Stub", "id": 3, "source": ":name \"split\"\n:global vec2 gRenderTargetSize\n:param float ramp\n:output vec4 GBufferTargetA\nSHADER {\n  GBufferTargetA = gl_FragCoord.y > 0.5 * gRenderTargetSize.y ? vec4(ramp, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0);\n}\n",
   "slots": {"ramp": {"connect": 4}}},
  {"node": "Float Spline", "id": 4, "name": "Ramp",
   "base": [{"time": 0.0, "value": 0.0, "autotangent": false, "breakpoint": false, "linear": true},
            {"time": )" + rampBeats +
                           R"(, "value": 1.0, "autotangent": false, "breakpoint": false, "linear": true}]},
  {"node": "Pass", "id": 5, "slots": {"Vertex shader": {"connect": 2}, "Fragment shader": {"connect": 3},
                                      "Face mode": {"default": 0.5}}},
  {"node": "Material", "id": 6, "slots": {"Solid Pass": {"connect": 5}}},
  {"node": "Plane", "id": 7, "slots": {"Resolution": {"default": 0}}},
  {"node": "Drawable", "id": 8, "slots": {"Mesh": {"connect": 7}, "Material": {"connect": 6}}},
  {"node": "Camera", "id": 9},
  {"node": "Scene", "id": 10, "slots": {"Drawables": {"connect": [8]}, "Camera": {"connect": 9}}},
  {"node": "Clip", "id": 11, "slots": {"scene": {"connect": 10}, "Clip Length": {"default": )" +
                           clipLength + R"(},
                                       "After postprocess": {"default": 1.0}}},
  {"node": "Movie", "id": 12, "slots": {"clips": {"connect": [11]}}},
  {"node": "Graph", "id": 13, "slots": {"nodes": {"connect": [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]}}},
  {"node": "Document", "id": 14,
   "slots": {"graphs": {"connect": [13]}, "properties": {"connect": 1}, "movie": {"connect": 12}}}
]})");
}
