# Each command's --help and its line in the man page's SYNOPSIS speak only of
# the command's own options: every --OPTION that the help text names is in
# its Options list, every option listed there is one the command takes, and
# the synopsis names the same options as that list. Every command of
# tvkplaty --help has a synopsis line.
#
#   bash tests/docs/command_help_test.sh SOURCE_DIR PROGRAM
set -u
src=$(readlink -f "${1:?the source directory}")
program=$(readlink -f "${2:?the program}")
work=$(mktemp -d "${TMPDIR:-/tmp}/tvk-command-help.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The --OPTION words of a text, sorted, one a line; --help left out, and so
# is an option named after another command ("export --ledger").
options_in() {
  sed -E "s/(^|[^a-z-])($others) --[a-z][a-z-]*//g" | grep -o -- '--[a-z][a-z-]*' | grep -vx -- '--help' | sort -u
}

# The synopsis of the man page: "COMMAND --opt --opt" for each of its lines
# (a command with two lines, as statements, has its options gathered).
synopsis=$(awk '/^\.SH /{ on = ($0 ~ /^\.SH SYNOPSIS/); next }
  on { gsub(/\\-/, "-") }
  on && /^\.B tvkplaty [a-z]/ { command = $3; $0 = substr($0, index($0, command) + length(command)) }
  on && /^\.br/ { command = ""; next }
  on && command != "" {
    while (match($0, /--[a-z][a-z-]*/)) { print command, substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH) }
  }' "$src/doc/tvkplaty.1")
man_commands=$(awk '/^\.SH /{ on = ($0 ~ /^\.SH SYNOPSIS/); next } on && /^\.B tvkplaty [a-z]/ { gsub(/\\-/, "-"); print $3 }' \
  "$src/doc/tvkplaty.1" | sort -u)

commands=$("$program" --help | awk '/^Commands:/ { on = 1; next } /^$/ { on = 0 } on { print $1 }')
[[ -n $commands ]] || fail "tvkplaty --help lists no command"
for command in $commands; do
  before=$failures
  others=$(grep -vx -- "$command" <<<"$commands" | paste -sd'|')
  help=$("$program" "$command" --help) || fail "$command --help: exit status $?"
  listed=$(awk '/^Options:/ { on = 1; next } on && /^  --/ { print $1 }' <<<"$help" | grep -vx -- '--help' | sort -u)
  named=$(options_in <<<"$help")
  extra=$(comm -13 <(echo "$listed") <(echo "$named") | paste -sd' ')
  [[ -z $extra ]] || fail "$command --help names options it does not list: $extra"
  for option in $listed; do
    # Parsed before the help is answered: an option it does not take is refused.
    "$program" "$command" --help "$option" >/dev/null 2>"$work/err"
    grep -q "unknown option" "$work/err" && fail "$command --help lists $option, which it does not take"
  done
  grep -qx -- "$command" <<<"$man_commands" || fail "the man page's synopsis has no line for $command"
  in_man=$(awk -v c="$command" '$1 == c { print $2 }' <<<"$synopsis" | sort -u)
  [[ $in_man == "$listed" ]] ||
    fail "$command: the man page's synopsis names '$(paste -sd' ' <<<"$in_man")', its --help '$(paste -sd' ' <<<"$listed")'"
  [[ $failures -eq $before ]] && echo "ok: $command"
done
[[ $failures -eq 0 ]]
