# The Windows build's libraries (CMakeLists.txt includes this file when the
# target is Windows): the static libraries tools/build-windows.sh cross-builds
# into LUMO_WINDOWS_PREFIX, MinGW-w64's zlib and OpenGL, and Debian's
# rapidjson headers. Each program is linked with -static, libstdc++ and
# winpthread included, so every .exe runs on its own.
if(NOT LUMO_WINDOWS_PREFIX OR NOT EXISTS "${LUMO_WINDOWS_PREFIX}/lib")
    message(FATAL_ERROR "The Windows build needs the libraries tools/build-windows.sh makes: "
                        "-DLUMO_WINDOWS_PREFIX=<its cache folder> (now '${LUMO_WINDOWS_PREFIX}')")
endif()
add_link_options(-static)

find_package(OpenGL REQUIRED)
find_package(SDL2 REQUIRED CONFIG PATHS "${LUMO_WINDOWS_PREFIX}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# lumo_windows_library(TARGET FILE HEADER [LINK item...] [DEFINE name...]):
# an imported static library from the cache (zlib from MinGW's own folder).
function(lumo_windows_library target file header)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "LINK;DEFINE")
    find_library(LUMO_${target}_LIBRARY NAMES ${file} REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
                 PATHS "${LUMO_WINDOWS_PREFIX}/lib" /usr/x86_64-w64-mingw32/lib)
    find_path(LUMO_${target}_INCLUDE_DIR NAMES ${header} REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
              PATHS "${LUMO_WINDOWS_PREFIX}/include" /usr/x86_64-w64-mingw32/include)
    add_library(${target} STATIC IMPORTED)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${LUMO_${target}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${LUMO_${target}_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES "${arg_LINK}" INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINE}")
endfunction()

lumo_windows_library(lumo::zlib libz.a zlib.h)
lumo_windows_library(lumo::glew libglew32.a GL/glew.h LINK OpenGL::GL DEFINE GLEW_STATIC)
# libmpg123's Windows path helpers are shlwapi's.
lumo_windows_library(lumo::mpg123 libmpg123.a mpg123.h LINK shlwapi)
lumo_windows_library(lumo::turbojpeg libturbojpeg.a turbojpeg.h)
lumo_windows_library(lumo::spng libspng_static.a spng.h LINK lumo::zlib DEFINE SPNG_STATIC)

# rapidjson is header-only: its folder alone is reached through a link in the
# build folder, so that no other header of the build machine's /usr/include
# can stand in for a MinGW one.
find_path(LUMO_RAPIDJSON_PARENT rapidjson/rapidjson.h REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          PATHS /usr/include)
# An imported target's headers are system headers, whose warnings (rapidjson's
# std::iterator under C++20) are not ours, as with /usr/include on Linux.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/rapidjson-include")
file(CREATE_LINK "${LUMO_RAPIDJSON_PARENT}/rapidjson" "${CMAKE_BINARY_DIR}/rapidjson-include/rapidjson" SYMBOLIC)
add_library(lumo::rapidjson INTERFACE IMPORTED)
set_target_properties(lumo::rapidjson PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/rapidjson-include")
set(RAPIDJSON_INCLUDE_DIRS "")

# The programs' main is their own: SDL must not rename it.
add_compile_definitions(SDL_MAIN_HANDLED)

set(LUMO_LIBRARIES SDL2::SDL2-static lumo::glew OpenGL::GL lumo::mpg123 lumo::turbojpeg lumo::spng lumo::rapidjson)
