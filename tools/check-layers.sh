#!/usr/bin/env bash
# Fails when a source file includes a header from a higher floor. The engine's
# folders form one order, lowest first; a folder may include its own headers
# and those of any folder below it, never one above. The programs are the top
# floor, side by side: each may include everything below it and its own
# headers, never another program's (what two programs share goes below them,
# into session/ or lower). Also fails when a file outside platform/ includes
# the headers of SDL, libmpg123 or inotify: the platform layer is the only
# code that speaks to them (the tests' support code may watch files through
# inotify to observe the engine from outside).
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

if [ $status -eq 0 ]; then
    echo "Include order holds: ${floors[*]}, the programs (${programs[*]}) side by side;" \
        "SDL, libmpg123 and inotify only in platform/"
fi
exit $status
