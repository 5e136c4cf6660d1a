#!/usr/bin/env bash
# Builds the program and runs every test: the unit, scenario and end-to-end
# tests in a normal build, the unit and scenario tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for a
# short fixed time. Installs what the tests need and a fresh machine lacks.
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

echo "== build and test =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVK_TESTS=ON -DTVK_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE 'fuzz'

echo "== unit and scenario tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVK_SANITIZE=ON -DTVK_TESTS=ON -DTVK_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L 'unit|scenario'

echo "== the tests of the worker thread under ThreadSanitizer =="
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTVK_TSAN=ON -DTVK_TESTS=ON -DTVK_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

if command -v clang++ >/dev/null && [ -e tests/fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets, bounded =="
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTVK_TESTS=ON -DTVK_FUZZ=ON -DTVK_BENCH=OFF >/dev/null
  # Only the fuzz targets are built with clang: they compile their own sources.
  cmake --build build-fuzz -j "$jobs" --target fuzz_targets
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
fi
