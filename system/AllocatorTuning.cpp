#include "system/AllocatorTuning.h"

#include <cstdlib>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const char* ProcessEnvironment(const char* name) {
    return std::getenv(name);
}

} // namespace

bool EnvironmentSetsAllocatorOption(EnvironmentLookup lookup, const char* environmentName,
                                    const char* tunableName) {
    if (lookup(environmentName) != nullptr) {
        return true;
    }
    // GLIBC_TUNABLES is "name=value:name=value…"; a name counts only whole.
    const char* tunables = lookup("GLIBC_TUNABLES");
    if (tunables == nullptr) {
        return false;
    }
    // Walked by hand: MinGW's GCC 12 warns (stringop-overread) about
    // string_view::find in this loop once inlined.
    const std::string_view wanted(tunableName);
    size_t start = 0;
    for (size_t i = 0;; ++i) {
        const char c = tunables[i];
        if (c != ':' && c != '\0') {
            continue;
        }
        size_t equals = start;
        while (equals < i && tunables[equals] != '=') {
            ++equals;
        }
        if (equals < i && std::string_view(tunables + start, equals - start) == wanted) {
            return true;
        }
        if (c == '\0') {
            break;
        }
        start = i + 1;
    }
    return false;
}

AllocatorTuning TuneAllocatorForFrames() {
    return TuneAllocatorForFrames(&ProcessEnvironment);
}

AllocatorTuning TuneAllocatorForFrames(EnvironmentLookup lookup) {
    AllocatorTuning tuning;
#if defined(__GLIBC__)
    // mallopt answers 1 when it took the value. Setting either threshold also
    // stops glibc from moving both by itself, which is the point: the values
    // hold from the first frame on.
    if (!EnvironmentSetsAllocatorOption(lookup, "MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold")) {
        tuning.mmapThresholdSet = mallopt(M_MMAP_THRESHOLD, static_cast<int>(FrameMmapThreshold)) == 1;
    }
    if (!EnvironmentSetsAllocatorOption(lookup, "MALLOC_TRIM_THRESHOLD_", "glibc.malloc.trim_threshold")) {
        tuning.trimThresholdSet = mallopt(M_TRIM_THRESHOLD, static_cast<int>(FrameTrimThreshold)) == 1;
    }
#else
    (void)lookup;
#endif
    return tuning;
}
