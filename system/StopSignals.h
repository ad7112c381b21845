#pragma once

#include <cstdint>
#include <string>

// The operating system's side of the stop requests (system/Interruption.h):
// the handlers, a wake-up that a handler may post, and what ending a run at
// once takes. Everything here but Install, Restore and the Wake's making may
// be called from a signal handler.
namespace StopSignals {

// Called with InterruptSignal or TerminateSignal when a stop is requested
// (on Linux in the signal handler, on Windows on the thread the system runs
// console handlers on). Returns false when the request is to take its
// default course instead: the process ends as if nobody listened.
using Handler = bool (*)(int signal);

// Puts handler in place for both requests; Restore puts back what was there.
// On Windows a stop request may also come as the named event
// StopRequestName(our id) set by another process (Platform::
// RequestProcessStop): a console event only reaches processes on one
// console, and Wine delivers none to another process. It counts as
// TerminateSignal.
void Install(Handler handler);
void Restore();
std::string StopRequestName(unsigned long processId);

// A counting wake-up: Post from a handler, Wait on a thread.
void MakeWake();
void PostWake();
void WaitWake();
// Takes every post made before.
void DrainWake();

void SleepMilliseconds(long milliseconds);
// Ends a registered child group (system/Interruption.h) at once.
void KillChildGroup(std::intptr_t group);
// Removes a file by its UTF-8 name; nothing when it cannot.
void RemoveFile(const char* path);
// Writes the text to standard error.
void WriteError(const char* text);
// Ends the process at once with code, running nothing of ours.
[[noreturn]] void ExitNow(int code);

} // namespace StopSignals
