#pragma once

#include <cstdio>
#include <new>
#include <stdexcept>

// Runs a program's main body. An allocation that fails where nothing closer
// handles it (memory is short, or the address space is limited, as batch
// schedulers do with `ulimit -v`) would otherwise leave main as an uncaught
// exception: an abort with a core and exit code 134. Here it ends the program
// with exit code 1 and one line on standard error naming the program and the
// failure. The places that size memory from the command line catch their
// own failure first and name the buffer; this is the net under the rest.
template <typename Body> int RunAtProgramBoundary(const char* program, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc& failure) {
        std::fprintf(stderr, "%s: out of memory: a memory allocation failed (%s); the run stops\n", program,
                     failure.what());
    } catch (const std::length_error& failure) {
        std::fprintf(stderr,
                     "%s: out of memory: a buffer larger than can be allocated was asked for (%s); "
                     "the run stops\n",
                     program, failure.what());
    }
    return 1;
}
