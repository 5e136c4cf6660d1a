#!/usr/bin/env bash
# Builds the program and runs every test: the unit, scenario, end-to-end,
# fault, documentation and package tests in a normal build (with the
# benchmarks built beside them, and the Debian package made and checked), the
# unit and scenario tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets for a short fixed time.
# Installs what the tests need and a fresh machine lacks.
#
# The order keeps every core busy: the normal build first, then its tests,
# with the sanitizer and fuzz trees configured and built beside them at the
# lowest priority (they take only what the tests leave idle, so that no test
# runs slower for them); then the sanitizer run, then the fuzzing, each with
# the whole machine.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v tmux >/dev/null || need+=(tmux)
command -v strace >/dev/null || need+=(strace)
command -v clang++ >/dev/null || need+=(clang)
command -v iconv >/dev/null || need+=(libc-bin)
command -v python3 >/dev/null || need+=(python3)
# The accounting tools that read export --ledger in the tests.
command -v hledger >/dev/null || need+=(hledger)
command -v ledger >/dev/null || need+=(ledger)
# beancount's bean-check and bean-query (over python3-beancount) read export --beancount.
command -v bean-check >/dev/null || need+=(beancount)
# libcrypto: the journal's entries are checked and chained by SHA-256.
[ -e /usr/include/openssl/evp.h ] || need+=(libssl-dev)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/curses.h ] || need+=(libncurses-dev)
[ -e /usr/include/xxhash.h ] || need+=(libxxhash-dev)
# The PDF statements: cairo and pango to build, a font to draw with, and
# pdftotext to read them back in the tests.
command -v pkg-config >/dev/null || need+=(pkg-config)
pkg-config --exists cairo 2>/dev/null || need+=(libcairo2-dev)
pkg-config --exists pangocairo 2>/dev/null || need+=(libpango1.0-dev)
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
command -v pdftotext >/dev/null || need+=(poppler-utils)
# The package: dpkg-shlibdeps finds its dependencies, dpkg-deb unpacks it.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
# Installed from the distribution's packages when missing: as root directly,
# otherwise through sudo when it needs no password; else the missing ones are
# named and the tests do not start.
if [ ${#need[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      as_root=(sudo -n)
    else
      echo "These packages are missing: ${need[*]}" >&2
      echo "Install them as root: apt-get install ${need[*]}" >&2
      exit 1
    fi
  fi
  echo "== installing ${need[*]} =="
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

jobs=$(nproc)
export LANG=C.UTF-8 TZ=UTC
fuzz=
command -v clang++ >/dev/null && [ -e tests/fuzz/CMakeLists.txt ] && fuzz=1

echo "== build =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_TESTS=ON -DTVK_BENCH=ON >/dev/null
cmake --build build -j "$jobs"

# The other two trees, built while the tests of the first run; their output is
# kept in a log and shown after those tests (or when they fail).
beside_log=$(mktemp "${TMPDIR:-/tmp}/tvk-test-beside.XXXXXX")
build_beside() {
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=ON -DTVK_TESTS=ON -DTVK_BENCH=OFF >/dev/null
  # Only the unit and scenario tests run under the sanitizers.
  cmake --build build-sanitize -j "$jobs" --target tvk_unit_scenario_tests
  if [ -n "$fuzz" ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTVK_TESTS=ON -DTVK_FUZZ=ON -DTVK_BENCH=OFF >/dev/null
    # Only the fuzz targets are built with clang: they compile their own sources.
    cmake --build build-fuzz -j "$jobs" --target fuzz_targets
  fi
}
# In a session of its own, so that an interrupted test command ends it as a
# whole; where the kernel groups the processes of a session for the scheduler
# (autogroup), that group is given the lowest priority as well.
export -f build_beside
export jobs fuzz
setsid --wait nice -n 19 bash -euo pipefail -c \
  '{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true; build_beside' >"$beside_log" 2>&1 &
beside=$!
trap 'kill -TERM -- -"$beside" 2>/dev/null || true; rm -f "$beside_log"' EXIT

echo "== tests =="
status=0
ctest --test-dir build --output-on-failure -j "$jobs" -LE 'fuzz' || status=$?
beside_status=0
wait "$beside" || beside_status=$?
echo "== the sanitizer and fuzz trees, built beside the tests =="
cat "$beside_log"
[ "$status" = 0 ] || exit "$status"
[ "$beside_status" = 0 ] || { echo "building the sanitizer or fuzz tree failed" >&2; exit "$beside_status"; }

echo "== unit and scenario tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L 'unit|scenario'

echo "== the tests of work on several threads under ThreadSanitizer =="
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVK_TSAN=ON -DTVK_TESTS=ON -DTVK_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target unit_worker_test unit_sales_report_test scenario_sales_entry_test scenario_payout_test \
  unit_journal_parts_test unit_history_summary_test unit_work_threads_test unit_author_reading_test \
  scenario_edits_test scenario_edit_entries_test unit_pending_writer_test unit_sale_fanout_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

if [ -n "$fuzz" ]; then
  echo "== fuzz targets, bounded =="
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
fi
