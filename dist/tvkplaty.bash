# Bash completion of tvkplaty: its commands, their subcommands and options,
# and the records in DISKY/ under the working directory.
#
# It knows no command or option itself: it reads them from the program's own
# help (tvkplaty --help, tvkplaty COMMAND --help) each time it is asked, so it
# offers what the installed program takes. Installed as
# /usr/share/bash-completion/completions/tvkplaty; to try it from a build,
# `source dist/tvkplaty.bash` and put the built program on the PATH.

# The commands: the first word of each line under "Commands:".
_tvkplaty_commands() {
  "$1" --help 2>/dev/null | awk '/^Commands:/ { on = 1; next } /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }'
}

# A command's help read for completion, one fact a line:
#   option --csv          an option
#   value --from          an option that takes a value (--from DATE)
#   sub show              a subcommand (tvkplaty statements show NAME)
#   records many|one      its operands are RECORDs (RECORD... or one RECORD first)
_tvkplaty_facts() {
  "$1" "$2" --help 2>/dev/null | awk -v command="$2" '
    /^Usage:/ { sub(/^Usage:/, "") }
    /^ *tvkplaty / && $2 == command && !usage_done {
      if ($3 ~ /^[a-z][a-z-]*$/) print "sub", $3
      if ($0 ~ /RECORD\.\.\./) records = "many"
      else if ($0 ~ /RECORD/ && records == "") records = "one"
      next
    }
    { usage_done = 1 }
    /^Options:/ { on = 1; next }
    /^$/ { on = 0 }
    on && /^  -/ {
      for (i = 1; i <= NF && $i ~ /^-/; i++) {
        word = $i; sub(/,$/, "", word)
        print (($(i + 1) ~ /^[A-Z]+$/) ? "value" : "option"), word
      }
    }
    END { if (records != "") print "records", records }'
}

# The records in DISKY/: its ordinary files (or links to them) but the hidden
# ones and the temporary file a change that did not finish leaves.
_tvkplaty_records() {
  local path
  for path in DISKY/*; do
    [[ -f $path && ${path#DISKY/} != tvkplaty.tmp ]] && printf '%s\n' "${path#DISKY/}"
  done
}

# Sets COMPREPLY to the candidates that begin with the word being completed.
_tvkplaty_offer() {
  local cur=$1 candidate
  shift
  COMPREPLY=()
  for candidate in "$@"; do
    [[ $candidate == "$cur"* ]] && COMPREPLY+=("$candidate")
  done
}

_tvkplaty() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
  type -P "$program" >/dev/null 2>&1 || program=tvkplaty
  local IFS=$'\n'
  if ((COMP_CWORD == 1)); then
    if [[ $cur == -* ]]; then
      _tvkplaty_offer "$cur" $("$program" --help 2>/dev/null | awk '/^Options:/ { on = 1; next }
        on && /^  -/ { for (i = 1; i <= NF && $i ~ /^-/; i++) { w = $i; sub(/,$/, "", w); print w } }')
    else
      _tvkplaty_offer "$cur" $(_tvkplaty_commands "$program")
    fi
    return 0
  fi

  local command=${COMP_WORDS[1]} fact kind word
  local -a options=() values=() subs=()
  local records=""
  for fact in $(_tvkplaty_facts "$program" "$command"); do
    kind=${fact%% *}
    word=${fact#* }
    case $kind in
      option) options+=("$word") ;;
      value) options+=("$word") values+=("$word") ;;
      sub) subs+=("$word") ;;
      records) records=$word ;;
    esac
  done

  # The operands before the word being completed; a value option's value is
  # none of them, and after "--" every word is one.
  local -a operands=()
  local i ended="" skip=""
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $skip ]]; then skip=""; continue; fi
    if [[ -z $ended && $word == -- ]]; then ended=1; continue; fi
    if [[ -z $ended && $word == -* ]]; then
      for fact in "${values[@]}"; do [[ $word == "$fact" ]] && skip=1; done
      continue
    fi
    operands+=("$word")
  done

  COMPREPLY=()
  [[ -n $skip ]] && return 0  # the value of --from, --to: nothing to offer
  if [[ -z $ended && $cur == -* ]]; then
    _tvkplaty_offer "$cur" "${options[@]}"
    return 0
  fi
  if ((${#subs[@]} > 0)); then
    if ((${#operands[@]} == 0)); then
      _tvkplaty_offer "$cur" "${subs[@]}"
    elif ((${#operands[@]} == 1)); then
      # The NAME of a subcommand: the names the command lists, the first
      # field of its CSV after the header line.
      _tvkplaty_offer "$cur" $("$program" "$command" --csv 2>/dev/null | awk -F, 'NR > 1 { print $1 }')
    fi
    return 0
  fi
  if [[ $records == many || ($records == one && ${#operands[@]} -eq 0) ]]; then
    if [[ $cur == DISKY/* ]]; then
      _tvkplaty_offer "$cur" $(_tvkplaty_records | sed 's|^|DISKY/|')
    else
      _tvkplaty_offer "$cur" $(_tvkplaty_records)
    fi
  fi
  return 0
}

complete -F _tvkplaty tvkplaty
