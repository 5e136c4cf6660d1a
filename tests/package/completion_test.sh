# The bash completion (dist/tvkplaty.bash) asked as bash asks it, with
# COMP_WORDS and COMP_CWORD set, against the program it completes for and a
# small DISKY/: the commands, the options, the subcommands and the records.
#
#   bash tests/package/completion_test.sh PROGRAM COMPLETION_FILE
source "$(dirname "$0")/../lib/common.sh"
TVK_SAY_OK=1
program=$(tvk_executable "${1:?the program}" completion)
completion=$(readlink -f "${2:?the completion file}")
work=$(tvk_temp_dir completion) || exit 2
trap 'rm -rf "$work"' EXIT

# The program as the completion finds it: tvkplaty on the PATH.
mkdir "$work/bin" "$work/DISKY"
ln -s "$program" "$work/bin/tvkplaty"
cd "$work" || exit 2
printf 'Atlas\r\n150\r\n0\r\n\r\nJan\r\n100\r\n0\r\n' >DISKY/ATLAS
printf 'Hra\r\n150\r\n0\r\n\r\nJan\r\n100\r\n0\r\n' >DISKY/HRA
touch DISKY/tvkplaty.tmp DISKY/.hidden
mkdir DISKY/folder
export PATH="$work/bin:$PATH"
# shellcheck source=/dev/null
source "$completion"
expect_eq "$(complete -p tvkplaty)" "complete -F _tvkplaty tvkplaty" "the completion is registered for tvkplaty"

# completes WORD... : the candidates for the last word, one line.
completes() {
  COMP_WORDS=(tvkplaty "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tvkplaty
  echo "${COMPREPLY[*]}"
}

# The command names and options the program's help gives now: the completion
# takes them from there, so a new command or option is offered without a
# change here.
commands=$(tvkplaty --help | awk '/^Commands:/ { on = 1; next } /^$/ { on = 0 } on { print $1 }' | paste -sd' ')
expect_match "$commands" "^check .* list .* set-share$" "the program's help lists its commands"
expect_eq "$(completes '')" "$commands" "tvkplaty <TAB>: every command"
options=" $(completes history --) "
for option in --from --to --csv --help; do
  expect_match "$options" " $option " "tvkplaty history --<TAB> offers $option"
done

# Each case: the words typed (as shell words; '' the empty word being
# completed) and the candidates expected.
while IFS='|' read -r words expected; do
  eval "typed=($words)"
  expect_eq "$(completes "${typed[@]}")" "$expected" "tvkplaty $words <TAB>"
done <<'CASES'
li|list
rename|rename rename-author
--v|--version
check ''|ATLAS HRA
check H|HRA
check DISKY/A|DISKY/ATLAS
check ATLAS ''|ATLAS HRA
check --h|--head --help
history --f|--from
history --from ''|
history --from 2026-01-01 A|ATLAS
owed --to 2026-12-31 --cs|--csv
list ''|
set-price ''|ATLAS HRA
set-price ATLAS ''|
remove-author --d|--dry-run
remove-author ATLAS Jan --to ''|
statements ''|show reprint
statements s|show
nosuch ''|
CASES
finish
