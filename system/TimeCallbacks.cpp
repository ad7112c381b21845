#include "system/TimeCallbacks.h"

namespace {

CallbackSet<float>& Members() {
    // Never destroyed: time nodes released during static destruction still
    // erase themselves.
    static CallbackSet<float>* members = new CallbackSet<float>();
    return *members;
}

} // namespace

void TimeCallbacks::Insert(const TimeCallback& callback) {
    Members().insert(callback);
}

void TimeCallbacks::Erase(const TimeCallback& callback) {
    Members().erase(callback);
}

bool TimeCallbacks::Contains(const TimeCallback& callback) {
    return Members().count(callback) != 0;
}

size_t TimeCallbacks::Count() {
    return Members().size();
}

void TimeCallbacks::CallAll(float beatTime) {
    CallbackSet<float>& members = Members();
    // Look the next member up after each call instead of holding an iterator:
    // the call may have erased the member it ran for.
    auto it = members.begin();
    while (it != members.end()) {
        TimeCallback current = *it;
        current(beatTime);
        it = members.upper_bound(current);
    }
}
