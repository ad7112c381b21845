#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The candidate an author most likely meant by a name that matched none, for
// a "did you mean" hint. A candidate is close when it equals the name but for
// letter case, or when its edit distance to the name (insertions, deletions,
// substitutions and swaps of two neighbouring characters, letter case
// ignored) is at most a third of the name's length, between 1 and 3 (and below the
// name's length, so a one-letter name only matches its other case). Of the
// close candidates the nearest wins, the earlier one on a tie; none when no
// candidate is close or the name is empty.
std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates);

// "; did you mean \"<nearest>\"?" or an empty text when no candidate is close.
std::string DidYouMean(std::string_view name, const std::vector<std::string>& candidates);
