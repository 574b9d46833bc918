#!/usr/bin/env bash
# Runs the browser tests: installs playwright-core from package-lock.json when it is missing,
# then drives Debian's Chromium against the real veltrix-cloud. Needs VTX_CLOUD_BINARY and
# VTX_WEB_DIR (ctest sets both; desktop.test.js also VTX_APP_BINARY). Arguments ending in
# .test.js choose the test files (default: all); the others go to `node --test`.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -f node_modules/playwright-core/package.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
fi
files=()
options=()
for argument in "$@"; do
    case "$argument" in
        *.test.js) files+=("./$argument") ;;
        *) options+=("$argument") ;;
    esac
done
[ ${#files[@]} -gt 0 ] || files=(./*.test.js)
# One file at a time (each starts a service and a browser); Node 18 (Debian 12) runs test files
# in parallel and has no option for it, so there each file gets its own run.
if [[ "$(node --help)" == *--test-concurrency* ]]; then
    exec node --test --test-concurrency=1 "${options[@]}" "${files[@]}"
fi
for file in "${files[@]}"; do
    node --test "${options[@]}" "$file"
done
