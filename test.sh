#!/usr/bin/env bash
# Installs what is missing, builds, starts the test servers, runs every test, stops the
# servers. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh --test
./scripts/build.sh

state=$(mktemp -d /tmp/tarvo-servers-XXXXXX)
cleanup() { ./scripts/test-servers.sh stop "$state" || true; rm -rf "$state"; }
trap cleanup EXIT
./scripts/test-servers.sh start "$state"
# shellcheck disable=SC1091
source "$state/env"
export TARVO_TEST_REQUIRE_SERVERS=1

status=0
# Every test runs once, and one failure fails the run. Only the programs labelled "realtime"
# (they judge what the sound server plays or records as it happens) get a second run when they
# fail: a dropout of the shared machine's sink is not a fault of the program. One that fails
# twice fails. They run after the rest, on a quieter machine. A green suite needs no second
# run, so each one is named: on a machine that needs them, the sink or the machine is suspect.
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600 -LE realtime) || status=1
if ! (cd build && ctest --output-on-failure -j"$(nproc)" --timeout 600 -L realtime); then
  failed=build/Testing/Temporary/LastTestsFailed.log
  echo "== real-time tests that needed a second run: $(grep -c . "$failed" 2>/dev/null || echo 0)"
  sed 's/^/==   /' "$failed" 2>/dev/null || true
  (cd build && ctest --output-on-failure --timeout 600 --rerun-failed) || status=1
else
  echo "== real-time tests that needed a second run: 0"
fi

# The sanitizer and fuzzing passes run when the main suite is green.
if [ $status = 0 ] && [ -x scripts/sanitizer-tests.sh ]; then
  ./scripts/sanitizer-tests.sh || status=1
fi
exit $status
