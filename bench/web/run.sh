#!/usr/bin/env bash
# Runs the browser console bench (see bench/README.md). Usage: bench/web/run.sh [BUILD_DIR] [SAMPLES]
# VTX_WEB_DIR chooses other pages (such as an earlier version's) than server/web.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
(cd "$root/tests/web" && { [ -f node_modules/playwright-core/package.json ] || npm ci --no-audit --no-fund --loglevel=error; })
VTX_CLOUD_BINARY="$build/veltrix-cloud" VTX_WEB_DIR="${VTX_WEB_DIR:-$root/server/web}" node "$root/bench/web/consolebench.js" "${2:-60}"
