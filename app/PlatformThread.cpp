/*
 * Runs a function on a new thread with a chosen stack size, waits for it to finish and returns its
 * result. If the thread cannot be made, the function runs on the caller's own stack instead.
 */
#include "app/Platform.h"
#include "system/Log.h"

#include <pthread.h>

namespace Platform {
namespace {

struct ThreadCall {
    const std::function<int()>* function;
    int result = 0;
};

void* ThreadMain(void* argument) {
    auto* call = static_cast<ThreadCall*>(argument);
    call->result = (*call->function)();
    return nullptr;
}

} // namespace

int RunWithStack(size_t stackBytes, const std::function<int()>& function) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return function();
    }
    // call lives on this stack; it stays valid because the thread is joined before returning.
    ThreadCall call{&function};
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                   pthread_create(&thread, &attributes, &ThreadMain, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        LOG_WARNING("Cannot make a thread with a %zu-byte stack; running on the default stack", stackBytes);
        return function();
    }
    pthread_join(thread, nullptr);
    return call.result;
}

} // namespace Platform
