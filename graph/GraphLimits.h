#pragma once

// What the node graph accepts from a document.
namespace GraphLimits {

// Ghosts of ghosts: a ghost whose "Original" is a ghost, whose "Original" is a
// ghost... counted with the ghost itself. Each change at the bottom of such a
// chain rebuilds every ghost above it, so the depth is bounded; productions
// nest two or three deep. A ghost deeper than this stands for nothing.
constexpr int MaxGhostNesting = 32;

} // namespace GraphLimits
