#!/usr/bin/env bash
# Fails when a source file includes a header from a higher floor. The engine's
# folders form one order, lowest first; a folder may include its own headers
# and those of any folder below it, never one above. The programs are the top
# floor, side by side: each may include everything below it and its own
# headers, never another program's (what two programs share goes below them,
# into session/ or lower). Also fails when a file outside platform/ includes
# the headers of SDL, libmpg123 or inotify: the platform layer is the only
# code that speaks to them (the tests' support code may watch files through
# inotify to observe the engine from outside). And fails when a file
# outside platform/ tests which operating system it is built for (_WIN32 and
# the like) or includes an operating system's header (<windows.h> and
# friends, <unistd.h>, <fcntl.h>, <sys/...>, <spawn.h>, <semaphore.h>,
# <signal.h>, ...): the platform layer and the few file primitives of
# system/ listed below hide the system from everything else, tests
# included. The tests' support code is the tests' platform layer and may
# speak to the system as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

floors=(system math graph document gfx shaders nodes render timeline platform capture session programs)
programs=(player render check profile)

declare -A rank
for i in "${!floors[@]}"; do
    rank[${floors[$i]}]=$i
done

status=0
for folder in "${floors[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r line; do
        file=${line%%:*}
        target=${line#*:}
        target=${target#*\"}
        target=${target%%/*}
        if [ -n "${rank[$target]+x}" ] && [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
            echo "layer fault: $file (floor $folder) includes ${target}/: ${line#*:}"
            status=1
        fi
    done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$folder" --include='*.h' --include='*.cpp' || true)
done

# Any folder under programs/ is a program; the list only names those that
# must exist.
for program in "${programs[@]}"; do
    if [ ! -d "programs/$program" ]; then
        echo "layer fault: programs/$program is missing"
        status=1
    fi
done
for dir in programs/*/; do
    own=$(basename "$dir")
    while IFS= read -r line; do
        file=${line%%:*}
        target=${line#*:}
        target=${target#*\"programs/}
        target=${target%%/*}
        if [ "$target" != "$own" ]; then
            echo "sibling fault: $file (program $own) includes programs/${target}/: ${line#*:}"
            status=1
        fi
    done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"programs/' "$dir" --include='*.h' --include='*.cpp' || true)
done

platform_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/|SDL[_.]|mpg123\.h|sys/inotify\.h)'
while IFS= read -r line; do
    file=${line%%:*}
    case $file in
    platform/* | tests/support/*) ;;
    *)
        echo "platform fault: $file includes a platform library's header outside platform/: ${line#*:}"
        status=1
        ;;
    esac
done < <(grep -rHE "$platform_headers" "${floors[@]}" tests bench --include='*.h' --include='*.cpp' 2>/dev/null || true)

# The system/ files that hide the operating system from the floors above
# (the one list; a file joins it only when it must speak to the system).
system_files=(
    system/File.cpp
    system/Utf16.h
    system/Utf16.cpp
    system/ProgramArguments.cpp
    system/StopSignals.cpp
    system/AllocatorTuning.cpp
)
os_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([Ww]indows\.h|[Ww]in[a-z0-9_]*\.h|[Ww][Ss]2[a-z0-9_]*\.h|'
os_headers+='[Ss]hl[a-z]*\.h|[Ss]hellapi\.h|io\.h|direct\.h|process\.h|unistd\.h|fcntl\.h|sys/[^>"]*|'
os_headers+='spawn\.h|semaphore\.h|signal\.h|pthread\.h|dirent\.h|poll\.h|termios\.h|dlfcn\.h|pwd\.h|grp\.h|'
os_headers+='sched\.h|syslog\.h|mqueue\.h|libgen\.h|wordexp\.h|glob\.h)[>"]'
os_tests='^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif|elifdef|elifndef)\b.*\b(_WIN32|_WIN64|__MINGW32__|__MINGW64__|__CYGWIN__|__linux__|__linux|__unix__|__unix|__APPLE__|_MSC_VER)\b'
speaks_to_system() {
    case $1 in
    platform/* | tests/support/*) return 0 ;;
    esac
    local allowed
    for allowed in "${system_files[@]}"; do
        [ "$1" = "$allowed" ] && return 0
    done
    return 1
}
os_sources=()
for folder in "${floors[@]}" tests bench; do
    [ -d "$folder" ] && os_sources+=("$folder")
done
while IFS= read -r line; do
    file=${line%%:*}
    rest=${line#*:}
    number=${rest%%:*}
    text=${rest#*:}
    speaks_to_system "$file" && continue
    if [[ $text =~ $os_headers ]]; then
        header=${BASH_REMATCH[1]}
        echo "system fault: $file:$number includes the operating system's header <$header>: only platform/" \
            "and the system/ files listed in tools/check-layers.sh may; use their primitives"
    else
        echo "system fault: $file:$number tests which operating system it is built for: only platform/ and" \
            "the system/ files listed in tools/check-layers.sh may: ${text#"${text%%[![:space:]]*}"}"
    fi
    status=1
done < <(grep -rnHE "$os_headers|$os_tests" "${os_sources[@]}" --include='*.h' --include='*.cpp' \
    2>/dev/null || true)

if [ $status -eq 0 ]; then
    echo "Include order holds: ${floors[*]}, the programs (${programs[*]}) side by side;" \
        "SDL, libmpg123 and inotify only in platform/; the operating system only in platform/ and" \
        "${system_files[*]}"
fi
exit $status
