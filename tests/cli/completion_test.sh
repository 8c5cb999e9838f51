#!/usr/bin/env bash
# The bash completion of sagitor-calc: commands first, then each command's options;
# nothing after an option that takes a number; files for fit. bash-completion's helpers
# are stood in for by two small functions.
set -u
completion=$1
failures=0

_init_completion() {
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  words=("${COMP_WORDS[@]}")
  cword=$COMP_CWORD
}
_filedir() { COMPREPLY=(FILES); }
# shellcheck source=/dev/null
source "$completion"

expect() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _sagitor_calc
  local got="${COMPREPLY[*]}"
  if [ "$got" != "$expected" ]; then
    echo "completing '$*': expected '$expected', got '$got'"
    failures=$((failures + 1))
  fi
}

expect "radius reading" sagitor-calc r
expect "calibrate circle" sagitor-calc c
expect "--spacing --spacing-tolerance" sagitor-calc radius --spacing 50 --sp
expect "" sagitor-calc radius --spacing ""
expect "" sagitor-calc radius --zero ""
expect "--u-spacing --u-ball --u-displacement" sagitor-calc radius --u-
expect "--radius" sagitor-calc reading --ball 2 --ra
expect "--internal --indicator --interval" sagitor-calc radius --in
expect "FILES" sagitor-calc radius --indicator ""
expect "FILES" sagitor-calc radius --log ""
expect "7E1 7O1" sagitor-calc radius --framing 7
expect "115200 1152000" sagitor-calc radius --baud 115
expect "mm in" sagitor-calc radius --units ""
expect "" sagitor-calc radius --count ""
expect "" sagitor-calc radius --request ""
expect "--u-ball --u-displacement --u-radius" sagitor-calc calibrate --u-
expect "" sagitor-calc calibrate --k-radius ""
expect "--csv" sagitor-calc circle --c
expect ". ," sagitor-calc circle --decimal-point ""
expect "FILES" sagitor-calc fit ""
expect "--sphere --columns --reference --residuals --uncertainty --csv --decimal-point --help" \
  sagitor-calc fit -
expect "" sagitor-calc fit --columns ""
expect "--reference --residuals" sagitor-calc fit --re
expect "ls mz mc mi" sagitor-calc fit --reference ""
expect "mz mc mi" sagitor-calc fit --reference m
expect "--gauge" sagitor-calc reading --g
expect "" sagitor-calc radius --gauge ""
expect "FILES" sagitor-calc radius --gauge G1 --table ""
expect "--save" sagitor-calc calibrate --gauge G1 --sa
expect "--leg-circle --leg-spacing" sagitor-calc radius --leg
expect "" sagitor-calc radius --leg-circle ""
expect "" sagitor-calc radius --leg-spacing ""
expect "--diameter" sagitor-calc radius --leg-circle 40 --ball 5 --di
expect "--focal-ratio" sagitor-calc reading --leg-circle 40 --f
expect "" sagitor-calc reading --focal-ratio ""
expect "" sagitor-calc reading --diameter ""
expect "--find" sagitor-calc calibrate --fi
expect "leg-circle leg-spacing" sagitor-calc calibrate --find leg
expect "--sphere" sagitor-calc fit --sp
expect "FILES" sagitor-calc fit --sphere --residuals ""

[ "$(complete -p sagitor-calc)" = "complete -F _sagitor_calc sagitor-calc" ] ||
  { echo "not registered for sagitor-calc"; failures=$((failures + 1)); }
exit $((failures > 0))
