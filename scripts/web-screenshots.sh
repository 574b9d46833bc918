#!/usr/bin/env bash
# Regenerates the browser console's screenshots in docs/screenshots/ with headless Chromium.
# Usage: scripts/web-screenshots.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cd "$root/tests/web"
[ -f node_modules/playwright-core/package.json ] || npm ci --no-audit --no-fund --loglevel=error
VTX_CLOUD_BINARY="$build/veltrix-cloud" VTX_WEB_DIR="$root/server/web" node screenshots.js "$root/docs/screenshots"
