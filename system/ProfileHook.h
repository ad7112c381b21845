#pragma once

// The few spans of engine work a profiler wants timed on their own. A span
// may open inside another; the hook sees every Begin matched by an End on
// the same thread.
enum class ProfileSpan : int {
    PassApply = 0, // Pass::Apply: render state, uniform upload, texture and buffer binds
    Count = 1,
};

// What a profiler installs to hear about spans. Only the thread that renders
// reports them.
class ProfileHook {
public:
    virtual ~ProfileHook() = default;
    virtual void Begin(ProfileSpan span) = 0;
    virtual void End(ProfileSpan span) = 0;
};

// Null except while a profiler runs, so in the player a span costs one load
// and one branch at each end.
extern ProfileHook* TheProfileHook;

// Reports the span from construction to destruction to the hook installed
// at construction, if any.
class ProfileScope {
public:
    explicit ProfileScope(ProfileSpan span) : hook(TheProfileHook), span(span) {
        if (hook) {
            hook->Begin(span);
        }
    }
    ~ProfileScope() {
        if (hook) {
            hook->End(span);
        }
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    ProfileHook* hook;
    ProfileSpan span;
};
