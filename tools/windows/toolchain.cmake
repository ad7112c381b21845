# Cross-compiles for 64-bit Windows with MinGW-w64's posix thread model
# (std::thread and std::mutex need it). tools/build-windows.sh uses it for
# the libraries and for the engine; the libraries' folder comes from
# -DLUMO_WINDOWS_PREFIX=... or the environment variable of that name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# try_compile projects read this file again without the cache: hand them the
# prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMO_WINDOWS_PREFIX)
if(NOT LUMO_WINDOWS_PREFIX AND DEFINED ENV{LUMO_WINDOWS_PREFIX})
    set(LUMO_WINDOWS_PREFIX "$ENV{LUMO_WINDOWS_PREFIX}")
endif()

# Headers and libraries only from the MinGW sysroot and the cross-built
# libraries, never the build machine's /usr; programs (nasm, python3, wine)
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${LUMO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(LUMO_WINDOWS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} "${LUMO_WINDOWS_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()

# add_test and gtest_discover_tests run the .exe files under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
