#!/usr/bin/env bash
# Fails when a source file includes a header from a higher floor. The engine's
# folders form one order, lowest first; a folder may include its own headers
# and those of any folder below it, never one above.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

floors=(system math graph document gfx shaders nodes render timeline app)

declare -A rank
for i in "${!floors[@]}"; do
    rank[${floors[$i]}]=$i
done

status=0
for folder in "${floors[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r line; do
        file=${line%%:*}
        target=$(sed -E 's/^[^"]*#[[:space:]]*include[[:space:]]*"([^"/]+)\/.*$/\1/' <<<"${line#*:}")
        if [ -n "${rank[$target]+x}" ] && [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
            echo "layer fault: $file (floor $folder) includes ${target}/: ${line#*:}"
            status=1
        fi
    done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$folder" --include='*.h' --include='*.cpp' || true)
done

if [ $status -eq 0 ]; then
    echo "Include order holds: ${floors[*]}"
fi
exit $status
