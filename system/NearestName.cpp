#include "system/NearestName.h"

#include <algorithm>
#include <cstddef>

namespace {

// Names longer than this are not compared: the table below would grow with
// the square of the length, and no class or slot name comes near it.
constexpr size_t MaxComparedLength = 64;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Optimal string alignment distance with letter case ignored.
size_t EditDistance(std::string_view a, std::string_view b) {
    const size_t columns = b.size() + 1;
    std::vector<size_t> table((a.size() + 1) * columns);
    auto at = [&](size_t i, size_t j) -> size_t& {
        return table[i * columns + j];
    };
    for (size_t i = 0; i <= a.size(); ++i) {
        at(i, 0) = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        at(0, j) = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1])) {
                best = std::min(best, at(i - 2, j - 2) + 1);
            }
            at(i, j) = best;
        }
    }
    return at(a.size(), b.size());
}

} // namespace

std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates) {
    if (name.empty() || name.size() > MaxComparedLength) {
        return std::nullopt;
    }
    // A one-letter name is only matched in another letter case: any other
    // one-letter name is one edit away.
    const size_t allowed = std::min(std::clamp<size_t>(name.size() / 3, 1, 3), name.size() - 1);
    const std::string* nearest = nullptr;
    size_t nearestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        if (candidate == name) {
            continue;
        }
        const size_t lengthGap =
            candidate.size() > name.size() ? candidate.size() - name.size() : name.size() - candidate.size();
        if (lengthGap >= nearestDistance || candidate.size() > MaxComparedLength) {
            continue;
        }
        const size_t distance = EditDistance(name, candidate);
        if (distance < nearestDistance) {
            nearest = &candidate;
            nearestDistance = distance;
        }
    }
    if (!nearest) {
        return std::nullopt;
    }
    return *nearest;
}

std::string DidYouMean(std::string_view name, const std::vector<std::string>& candidates) {
    std::optional<std::string> nearest = NearestName(name, candidates);
    return nearest ? "; did you mean \"" + *nearest + "\"?" : std::string();
}
