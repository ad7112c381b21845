#include "system/TimeCallbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::string> calls;
};

struct Target {
    Recorder* recorder;
    std::string name;
};

void First(void* target, float beat) {
    auto* t = static_cast<Target*>(target);
    t->recorder->calls.push_back(t->name + ":" + std::to_string(beat));
}

void Second(void* target, float beat) {
    auto* t = static_cast<Target*>(target);
    t->recorder->calls.push_back(t->name + "'" + ":" + std::to_string(beat));
}

// Erases every callback of the test's targets, even when an assertion failed.
struct Cleanup {
    std::vector<TimeCallback> callbacks;
    ~Cleanup() {
        for (const TimeCallback& c : callbacks) {
            TimeCallbacks::Erase(c);
        }
    }
};

} // namespace

TEST(TimeCallbacks, CallsEachPairOnceInAddressOrder) {
    Recorder recorder;
    Target targets[3] = {{&recorder, "a"}, {&recorder, "b"}, {&recorder, "c"}}; // ascending addresses
    Cleanup cleanup;
    size_t before = TimeCallbacks::Count();

    // Inserted out of order and twice: the set keeps one of each pair.
    for (int i : {2, 0, 1, 2, 0}) {
        TimeCallback callback{&targets[i], &First};
        cleanup.callbacks.push_back(callback);
        TimeCallbacks::Insert(callback);
    }
    TimeCallback second{&targets[1], &Second};
    cleanup.callbacks.push_back(second);
    TimeCallbacks::Insert(second);
    EXPECT_EQ(TimeCallbacks::Count(), before + 4);

    TimeCallbacks::CallAll(2.25f);
    std::vector<std::string> expected = {"a:2.250000", "c:2.250000"};
    // Same target: the two functions are ordered by their pointer bytes.
    std::vector<std::string> bCalls = {"b:2.250000", "b':2.250000"};
    if (!(TimeCallback{&targets[1], &First} < second)) {
        std::swap(bCalls[0], bCalls[1]);
    }
    expected.insert(expected.begin() + 1, bCalls.begin(), bCalls.end());
    EXPECT_EQ(recorder.calls, expected);

    recorder.calls.clear();
    TimeCallbacks::Erase(TimeCallback{&targets[0], &First});
    TimeCallbacks::Erase(TimeCallback{&targets[0], &First}); // erasing a missing pair changes nothing
    TimeCallbacks::Erase(second);
    EXPECT_FALSE(TimeCallbacks::Contains(second));
    EXPECT_EQ(TimeCallbacks::Count(), before + 2);
    TimeCallbacks::CallAll(1.0f);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"b:1.000000", "c:1.000000"}));
}

namespace {

// A callback that erases itself and the next target, and inserts the one after.
struct Mutator {
    std::vector<int>* calls;
    int index;
    Mutator* all;
};

void Mutate(void* target, float) {
    auto* m = static_cast<Mutator*>(target);
    m->calls->push_back(m->index);
    if (m->index == 0) {
        TimeCallbacks::Erase(TimeCallback{m, &Mutate});
        TimeCallbacks::Erase(TimeCallback{&m->all[1], &Mutate});
        TimeCallbacks::Insert(TimeCallback{&m->all[3], &Mutate});
    }
}

} // namespace

TEST(TimeCallbacks, CallbacksMayChangeTheSetWhileItIsCalled) {
    std::vector<int> calls;
    Mutator all[4];
    for (int i = 0; i < 4; ++i) {
        all[i] = Mutator{&calls, i, all};
    }
    Cleanup cleanup;
    for (Mutator& m : all) {
        cleanup.callbacks.push_back(TimeCallback{&m, &Mutate});
    }
    for (int i = 0; i < 3; ++i) {
        TimeCallbacks::Insert(TimeCallback{&all[i], &Mutate});
    }

    TimeCallbacks::CallAll(0.5f);
    // 1 was erased before its turn; 3 was inserted behind the current one.
    EXPECT_EQ(calls, (std::vector<int>{0, 2, 3}));
    EXPECT_FALSE(TimeCallbacks::Contains(TimeCallback{&all[0], &Mutate}));
}
