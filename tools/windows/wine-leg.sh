# The Windows leg of tools/run-tests.sh (sourced there, from the checkout's
# root, after tools/build-windows.sh and the Linux build in build/): the
# cross-built suite, lumo-render.exe's frames against Linux lumo-render's,
# and a short lumo-player.exe --video capture, all under Wine inside Xvfb.
#
# Wine as measured on this kind of machine: a fresh prefix; WINEDEBUG=-all;
# no Mono or Gecko installer; winedbg.exe disabled, so that a crash ends the
# program with a failing exit code instead of waiting in the debugger (or,
# with the crash dialog off, sometimes exiting with 0); one persistent
# wineserver for the whole leg, so that each program starts in a tenth of a
# second instead of three. The warm-up's output goes nowhere: Wine's helper
# processes keep the descriptors they inherit, and a pipe they hold open
# keeps its reader (ctest, $(...)) waiting.

wine_prefix=
wine_display_pid=
wine_start() {
    wine_prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumo-wine.XXXXXX")
    export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    # One X server for the whole leg, not one per command (xvfb-run): Wine's
    # desktop process (explorer.exe /desktop) starts with the first program
    # that opens a window, keeps that program's descriptors, and lives as
    # long as its display. Started by a test, it held that test's output
    # pipe open and ctest waited for it forever; so it is started here, by a
    # lumo-check.exe whose output goes nowhere, on a display that outlives
    # every test.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$wine_prefix.display" >/dev/null 2>&1 &
    wine_display_pid=$!
    local waited=0
    while [ ! -s "$wine_prefix.display" ] && [ "$waited" -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    [ -s "$wine_prefix.display" ] || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=:$(cat "$wine_prefix.display")
    wineserver -p
    wine cmd /c exit </dev/null >/dev/null 2>&1
    mkdir -p "$wine_prefix/empty"
    wine build-windows/lumo-check.exe "$(windows_path "$wine_prefix/empty")" </dev/null >/dev/null 2>&1 || true
}

# Ends the server and the display and removes the prefix; the EXIT trap
# calls it too.
wine_stop() {
    if [ -n "$wine_prefix" ]; then
        wineserver -k >/dev/null 2>&1 || true
        if [ -n "$wine_display_pid" ]; then
            kill "$wine_display_pid" 2>/dev/null || true
            wait "$wine_display_pid" 2>/dev/null || true
        fi
        rm -rf "$wine_prefix" "$wine_prefix.display"
        wine_prefix=
        wine_display_pid=
    fi
}

# A folder of this machine as Windows programs under Wine name it (Z: is /).
windows_path() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}


windows_suite() {
    wine_start
    ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
}

# The example rendered by both lumo-renders at 320 x 180, one frame a beat,
# and compared file by file; then the example at 15 times its tempo (13
# frames) captured by lumo-player.exe --video.
windows_frames() {
    local work status=0
    work=$(mktemp -d "${TMPDIR:-/tmp}/lumo-windows-frames.XXXXXX")
    mkdir -p "$work/linux" "$work/windows"
    timeout 300 build/lumo-render examples/hello --size 320x180 --fps 2 --out "$work/linux/frame-%03d.png" \
        2>"$work/linux.log" || { echo "Linux lumo-render failed:"; tail -n 20 "$work/linux.log"; return 1; }
    timeout 300 wine build-windows/lumo-render.exe "$(windows_path examples/hello)" --size 320x180 \
        --fps 2 --out "$(windows_path "$work/windows")\\frame-%03d.png" 2>"$work/windows.log" ||
        { echo "lumo-render.exe failed:"; tail -n 20 "$work/windows.log"; return 1; }
    # Measured: most frames byte-identical, a few channel values of a few
    # frames off by one (of 255). The shaders run on the same llvmpipe; what
    # differs is the C runtime's maths on the processor (MinGW's sin, cos
    # and pow against glibc's, a last bit apart in a uniform), which can tip
    # a rounding. More than one is a real difference.
    python3 tools/windows/same-frames.py "$work/linux" "$work/windows" --max-difference 1 || status=1

    cp -rL examples/hello "$work/capture"
    rm -f "$work"/capture/videodump-*
    python3 - "$work/capture/demo.lumo" <<'PY'
import json, sys
path = sys.argv[1]
document = json.load(open(path))
for node in document["nodes"]:
    if node["node"] == "Properties":
        node["slots"]["BPM"]["default"] = 1800.0
json.dump(document, open(path, "w"))
PY
    (cd "$work/capture" && timeout 300 wine "$root/build-windows/lumo-player.exe" --video \
        >/dev/null 2>"$work/capture.log") ||
        { echo "lumo-player.exe --video failed:"; tail -n 20 "$work/capture.log"; return 1; }
    local frames
    frames=$(find "$work/capture" -name 'videodump-*.jpeg' | wc -l)
    if [ "$frames" -ne 13 ]; then
        echo "lumo-player.exe --video wrote $frames frames, not 13"
        status=1
    else
        echo "lumo-player.exe --video: 13 frames of 1920 x 1080"
    fi
    [ "$status" -ne 0 ] || rm -rf "$work"
    return "$status"
}
