# Every exit status the program can end with is explained in the README's
# tables and in the man page's EXIT STATUS section, and neither explains one
# that it cannot end with.
#
#   bash tests/docs/exit_statuses_test.sh SOURCE_DIR
set -u
src=${1:?the source directory}

# 0 quit dialog, --help, --version; 1 no usable terminal; 70 internal error
# (app/main.cpp). The runtime errors: the file call failures (ErrorNumberFor
# and the streams), 106 a refused number, 205 too large for the 6-byte real.
# 129 SIGHUP, 143 SIGTERM, 255 the break key (console).
expected="0 1 2 3 4 5 29 30 70 101 106 129 143 205 255"

man_statuses=$(awk '/^\.SH /{ on = ($0 ~ /^\.SH EXIT STATUS/); next }
  on && /^\.BR? [0-9]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+$/) print $i }' "$src/doc/tvkplaty.1" |
  sort -n | paste -sd' ')
readme_statuses=$(awk '/^### Runtime errors/{ on = 1 } /^## /{ on = 0 }
  on && /^\| [0-9]+ \|/ { print $2 }' "$src/README.md" | sort -n | paste -sd' ')

failures=0
check() {
  if [[ "$2" == "$expected" ]]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: explains '$2', the program ends with '$expected'"
    failures=$((failures + 1))
  fi
}
check "the man page's EXIT STATUS" "$man_statuses"
check "the README's runtime errors and other exit codes" "$readme_statuses"
[[ $failures -eq 0 ]]
