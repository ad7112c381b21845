#pragma once

#include <cstring>
#include <functional>
#include <set>

// A {target, function} pair. Sets of callbacks order by target address, then
// by the bytes of the function pointer, so inserting an equal pair twice keeps
// one and the call order is stable for a given set of targets.
template <typename... Args> struct Callback {
    using Function = void (*)(void* target, Args... args);

    void* target = nullptr;
    Function function = nullptr;

    void operator()(Args... args) const { function(target, args...); }

    friend bool operator<(const Callback& a, const Callback& b) {
        if (a.target != b.target) {
            return std::less<void*>()(a.target, b.target);
        }
        return std::memcmp(&a.function, &b.function, sizeof(Function)) < 0;
    }
    friend bool operator==(const Callback& a, const Callback& b) {
        return a.target == b.target && std::memcmp(&a.function, &b.function, sizeof(Function)) == 0;
    }
};

template <typename... Args> using CallbackSet = std::set<Callback<Args...>>;
