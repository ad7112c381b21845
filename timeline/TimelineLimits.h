#pragma once

// What a document's timeline may ask of the player.
namespace TimelineLimits {

// The longest film a movie may make at its tempo: 24 hours. A longer one is
// refused before the first frame, as one without an end is: a capture of it
// would write frames for longer than anyone waits (a "Clip Length" of 1e30
// beats would never finish), and beat times that large have lost every
// fraction of a beat anyway.
constexpr double MaxPlaySeconds = 86400.0;

} // namespace TimelineLimits
