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
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/curses.h ] || need+=(libncurses-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "These packages are missing: ${need[*]} (install them with apt-get as root)" >&2
    exit 1
  fi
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

if command -v clang++ >/dev/null && [ -e tests/fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets, bounded =="
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTVK_TESTS=ON -DTVK_FUZZ=ON -DTVK_BENCH=OFF >/dev/null
  # Only the fuzz targets are built with clang: they compile their own sources.
  cmake --build build-fuzz -j "$jobs" --target fuzz_targets
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
fi
