#!/usr/bin/env bash
# Byte to browser with the real desktop app (see bench/README.md).
# Usage: bench/web/desktop.sh [BUILD_DIR] [SAMPLES]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
(cd "$root/tests/web" && { [ -f node_modules/playwright-core/package.json ] || npm ci --no-audit --no-fund --loglevel=error; })
VTX_CLOUD_BINARY="$build/veltrix-cloud" VTX_WEB_DIR="$root/server/web" VTX_APP_BINARY="$build/veltrix" \
    node "$root/bench/web/desktoplatency.js" "${2:-20}"
