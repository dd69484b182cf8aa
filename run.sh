#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program on the built-in SQLite
# station. Arguments go to the program (for example: ./run.sh -init-db).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=build-run ./scripts/build.sh -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF >/dev/null
exec ./build-run/tarvo "$@"
