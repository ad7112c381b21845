#include "system/LogPlace.h"

namespace {

struct PlaceStack {
    LogPlace places[LogPlaces::MaxDepth];
    size_t depth = 0; // scopes open, stored or not
};

thread_local PlaceStack stack;

} // namespace

size_t LogPlaces::Depth() {
    return stack.depth < MaxDepth ? stack.depth : MaxDepth;
}

const LogPlace& LogPlaces::At(size_t index) {
    return stack.places[index];
}

LogPlaceScope::LogPlaceScope(const LogPlace& place) : stored(nullptr) {
    if (stack.depth < LogPlaces::MaxDepth) {
        stored = &stack.places[stack.depth];
        *stored = place;
    }
    ++stack.depth;
}

LogPlaceScope::~LogPlaceScope() {
    --stack.depth;
}

void LogPlaceScope::SetLine(int line) {
    if (stored) {
        stored->line = line;
    }
}
