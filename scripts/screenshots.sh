#!/usr/bin/env bash
# Regenerates the screenshots that README.md shows (docs/screenshots/*.png).
#
#   scripts/screenshots.sh [BUILD_DIR]      (default: build; the program is built there if missing)
#
# Runs the real program under Xvfb with a settings home of its own (so the user's settings are
# neither read nor changed), local peers on 127.0.0.1 that talk like devices
# (scripts/screenshot_scene.py), and a session document that the program reopens at start
# ("Restore Last Connection") and whose panels connect to those peers. The screen is the
# window's size, so the capture of the whole screen is the window.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$(realpath -m "${1:-$root/build}")
out=$root/docs/screenshots

# What this script needs on top of scripts/install-deps.sh: ImageMagick's import for the capture.
extra_packages=(imagemagick)
missing=()
for p in "${extra_packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done
"$here/install-deps.sh"
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        "${missing[@]}" || {
        $sudo apt-get update -q
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
            "${missing[@]}"
    }
fi

app=$build/veltrix
if [ ! -x "$app" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" --target veltrix -j2
fi

work=$(mktemp -d)
peers=""
cleanup() {
    if [ -n "$peers" ]; then
        kill "$peers" 2>/dev/null || true
        wait "$peers" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# shoot SCENE WIDTH HEIGHT FILE: one run of the program on the scene's session, one capture.
shoot() {
    local scene=$1 width=$2 height=$3 file=$4
    local home=$work/$scene-home session=$work/$scene.vtx
    mkdir -p "$home/MORVENT"

    python3 "$here/screenshot_scene.py" "$scene" "$session" &
    peers=$!
    for _ in $(seq 100); do
        [ -f "$session" ] && break
        kill -0 "$peers" || { echo "the peers of scene $scene did not start" >&2; exit 1; }
        sleep 0.1
    done
    [ -f "$session" ] || { echo "no session document for scene $scene" >&2; exit 1; }

    cat >"$home/MORVENT/Veltrix.conf" <<EOF
[General]
CONFIG_FILE_PATH=$home/data
OpenLastConnection=true
RecentFiles=$session
LastDirectory=$work
LAST_WINDOW_SIZE=@Size($width $height)
LAST_WINDOW_POSITION=@Point(0 0)
ValueL=2
EOF

    # The program closes itself after VTX_QUIT_AFTER_MS; the capture is taken a little before,
    # once the peers have filled the panes. 256 colours keep a picture of text small without a
    # visible change.
    mkdir -p "$out"
    env XDG_CONFIG_HOME="$home" HOME="$home" VTX_QUIT_AFTER_MS=9000 LANG=C.UTF-8 \
        xvfb-run -a -s "-screen 0 ${width}x${height}x24 -dpi 96" \
        bash -c '"$1" >"$2" 2>&1 & app=$!; sleep 6
                 import -window root +dither -colors 256 -depth 8 -strip \
                     -define png:compression-level=9 "PNG8:$3"
                 wait $app' \
        capture "$app" "$work/$scene.log" "$out/$file"

    kill "$peers" 2>/dev/null || true
    wait "$peers" 2>/dev/null || true
    peers=""
    echo "$out/$file: $(du -k "$out/$file" | cut -f1) KB"
}

shoot one 1024 720 main-one-panel.png
shoot grid 1280 860 main-grid-four.png
