# The README's first command builds the program alone, in Release, with
# nothing but a compiler, CMake, Ninja, ncursesw, cairo and pango: it is run here (its cmake
# steps, into a directory of its own) with GoogleTest and Google Benchmark
# hidden from CMake, and must give a working tvkplaty and no test or benchmark
# (at a low priority, so that the tests beside it keep their pace).
# What the quick start leaves in the source tree (build/, DISKY/, print.txt)
# is ignored by git.
#
#   bash tests/docs/readme_build_test.sh SOURCE_DIR
set -u
src=$(readlink -f "${1:?the source directory}")
out=$(mktemp -d "${TMPDIR:-/tmp}/tvk-readme-build.XXXXXX")
trap 'rm -rf "$out"' EXIT

failures=0
expect() {  # expect WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# The first indented line of the README that runs cmake: the quick start.
command=$(grep -m1 '^    cmake ' "$src/README.md" | sed 's/^    //')
[[ -n "$command" ]] || { echo "FAIL: no cmake command in the README"; exit 1; }
echo "the README's first command: $command"

# Its cmake steps, with the build directory moved out of the source tree and
# the test libraries made unfindable.
steps=()
IFS='&' read -r -a parts <<<"${command//&&/&}"
for part in "${parts[@]}"; do
  part=$(sed 's/^ *//; s/ *$//' <<<"$part")
  [[ $part == cmake* ]] || continue
  part=${part/-B build/-B \"$out\"}
  part=${part/--build build/--build \"$out\" -j $(nproc)}
  [[ $part == *" -S "* ]] &&
    part="$part -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
  steps+=("$part")
done
expect "the command configures and builds" test ${#steps[@]} -eq 2
for step in "${steps[@]}"; do
  echo "running: $step"
  (cd "$src" && eval "nice -n 10 $step") >"$out/command.log" 2>&1 || { cat "$out/command.log"; echo "FAIL: $step"; exit 1; }
done

expect "tvkplaty is built and runs" test "$("$out/tvkplaty" --version)" = "tvkplaty 1.0"
expect "the build is a Release build" grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$out/CMakeCache.txt"
expect "no tests are built" test ! -e "$out/tests"
expect "no benchmarks are built" test ! -e "$out/bench"
# What a quick start leaves in the source tree stays out of git.
if command -v git >/dev/null && git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  for path in build/tvkplaty DISKY/ATLAS print.txt; do
    expect "git ignores $path of a quick start" git -C "$src" check-ignore -q "$path"
  done
fi
[[ $failures -eq 0 ]]
