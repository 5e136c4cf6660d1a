#!/usr/bin/env bash
# The layer rule's check: a wrong include and a circle of units (a header and
# its source counted as one) are refused, a tree that keeps the rule passes.
#   bash tests/tools/include_check_test.sh path/to/tvk_include_check
set -u
source "$(dirname "$0")/../lib/common.sh"
check=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/low" "$root/high"
printf '#pragma once\n' >"$root/low/a.h"
printf '#include "low/a.h"\n' >"$root/low/a.cpp"
printf '#pragma once\n#include "low/a.h"\n' >"$root/low/b.h"
printf '#include "low/b.h"\n' >"$root/low/b.cpp"
printf '#pragma once\n#include "low/b.h"\n' >"$root/high/c.h"

"$check" "$root" low= high=low >"$root/out" 2>&1
expect_eq "$?" 0 "a tree that keeps the rule"

# A unit circle through a source file: a.cpp includes b.h, b.h includes a.h.
printf '#include "low/b.h"\n' >"$root/low/a.cpp"
printf '#pragma once\n' >"$root/low/b.h"
printf '#include "low/a.h"\n' >"$root/low/b.cpp"
"$check" "$root" low= high=low >"$root/out" 2>&1
expect_eq "$?" 1 "a circle of units is refused"
grep -q "include circle: low/[ab] -> low/[ab] -> low/[ab]" "$root/out" || fail "the circle named: $(cat "$root/out")"

# An include of a layer above.
printf '#include "low/b.h"\n' >"$root/low/b.cpp"
printf '#pragma once\n#include "high/c.h"\n' >"$root/low/a.h"
"$check" "$root" low= high=low >"$root/out" 2>&1
expect_eq "$?" 1 "an include of a layer above is refused"
grep -q "low/a.h:2: includes high/c.h" "$root/out" || fail "the wrong include named: $(cat "$root/out")"
finish
