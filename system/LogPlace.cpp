/*
 * Keeps, per thread, a stack of the places the engine is working on, which the logger reads when
 * it builds each record. A LogPlaceScope copies its place into the next free slot on construction
 * and pops it on destruction, so scopes must end in the reverse order they began, as stack objects
 * do. Once more than MaxDepth scopes are open, depth keeps counting while the extra places go
 * unstored. Innermost merges the stored places into one.
 */
#include "system/LogPlace.h"

namespace {

struct PlaceStack {
    LogPlace places[LogPlaces::MaxDepth];
    // Counts past MaxDepth: with 34 scopes open depth is 34, Depth() returns 32, and the last two
    // scopes stored nothing.
    size_t depth = 0; // scopes open, stored or not
};

thread_local PlaceStack stack;

} // namespace

// Clamps to the slots actually filled, so callers never index past places.
size_t LogPlaces::Depth() {
    return stack.depth < MaxDepth ? stack.depth : MaxDepth;
}

const LogPlace& LogPlaces::At(size_t index) {
    return stack.places[index];
}

std::span<const LogPlace> LogPlaces::Open() {
    return std::span<const LogPlace>(stack.places, Depth());
}

LogPlace LogPlaces::Innermost() {
    LogPlace merged;
    // Walks from innermost to outermost; each field is taken only while still unset, so the
    // innermost setter wins.
    for (size_t i = Depth(); i-- > 0;) {
        const LogPlace& place = stack.places[i];
        if (place.node && !merged.node) {
            merged.node = place.node;
        }
        if (place.documentId != LogPlace::NoId && merged.documentId == LogPlace::NoId) {
            merged.documentId = place.documentId;
        }
        if (place.stub && !merged.stub) {
            merged.stub = place.stub;
        }
        if (place.stage && !merged.stage) {
            merged.stage = place.stage;
        }
        if (place.openParameter && !merged.openParameter) {
            merged.openParameter = place.openParameter;
        }
        if (place.line > 0 && merged.line == 0) {
            merged.line = place.line;
        }
        if (place.byte != LogPlace::NoByte && merged.byte == LogPlace::NoByte) {
            merged.byte = place.byte;
        }
        if (!place.shaderLog.empty() && merged.shaderLog.empty()) {
            merged.shaderLog = place.shaderLog;
        }
        // Unlike the other fields, restates is OR-ed over all stored places.
        merged.restates = merged.restates || place.restates;
    }
    return merged;
}

LogPlaceScope::LogPlaceScope(const LogPlace& place) : stored(nullptr) {
    // Past the limit stored stays null, so SetLine on that scope does nothing.
    if (stack.depth < LogPlaces::MaxDepth) {
        stored = &stack.places[stack.depth];
        *stored = place;
    }
    ++stack.depth;
}

LogPlaceScope::~LogPlaceScope() {
    // The slot is not cleared; the next scope at this depth overwrites it.
    --stack.depth;
}

void LogPlaceScope::SetLine(int line) {
    if (stored) {
        stored->line = line;
    }
}
