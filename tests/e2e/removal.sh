# shellcheck shell=bash
# Removing an installed product as the system's list of installed software
# does, through the command its installation registered, and checking that
# it left nothing behind. Sourced after wine_env.sh and wizard.sh; the
# functions work inside a scenario.

UNINSTALL_PARENT='Software\Microsoft\Windows\CurrentVersion\Uninstall'

# HKLM's key names (without their time stamps), one a line. Wine itself
# rebuilds the network card keys when a session starts.
hklm_keys() {
  sed -n 's/^\(\[.*\]\) [0-9]*$/\1/p' "$PREFIX/system.reg" | grep -v 'CurrentVersion\\\\NetworkCards' | sort
}

# remember_system: the drive's files and HKLM's keys as they are now, for
# check_nothing_left.
FILES_BEFORE=""
KEYS_BEFORE=""
remember_system() {
  FILES_BEFORE=$(drive_listing)
  KEYS_BEFORE=$(hklm_keys)
}

# The text value NAME of HKLM KEY (empty when there is none).
hklm_value() {
  python3 tests/e2e/prefix_read.py reg "$PREFIX/system.reg" "$1" | sed -n "s/^$2=//p"
}

# check_plain_values KEY NAME=VALUE...: system.reg holds exactly these
# values under KEY, each stored as a plain text line "NAME"="VALUE" (a text
# stored with a stray length or without its zero shows as str(...): or
# hex(...): instead).
check_plain_values() {
  local key="$1" pair expected="" value
  shift
  for pair in "$@"; do
    value=${pair#*=}
    value=${value//\\/\\\\}
    expected+="\"${pair%%=*}\"=\"${value//\"/\\\"}\""$'\n'
  done
  check_same "system.reg holds ${key##*\\}'s values as plain text lines" "${expected%$'\n'}" \
    "$(python3 tests/e2e/prefix_read.py lines "$PREFIX/system.reg" "$key" 2>&1)"
}

# uninstall_registered APP: runs the uninstall command registered for APP
# as the system starts it, answers Yes to its question and OK to its report,
# and checks its exit code and that it reported a complete removal.
uninstall_registered() {
  local app="$1" command code words
  command=$(hklm_value "$UNINSTALL_PARENT\\$app" UninstallString)
  if [[ -z "$command" ]]; then
    fail "no UninstallString was registered for $app"
    return 1
  fi
  # The system starts the registered text as it stands. Given word by word,
  # Wine joins the words with single blanks into exactly that command line
  # (an argument with blanks would reach the program in quotes).
  read -r -a words <<<"$command"
  program_start_seen uninstall_box "${words[@]}"
  # shellcheck disable=SC2034 # the boxes answered so far, for answer (wizard.sh)
  ANSWERED=""
  answer "Uninstall" Return "confirmation" && answer "Uninstall" Return "report"
  code=$(program_wait 60)
  check "the uninstaller ends with exit code 0 (got $code)" test "$code" = 0
  check_boxes "the uninstaller asks, then reports the removal without leftovers" \
    "Are you sure you want to completely|remove $app from your computer?" \
    "$app has been uninstalled."
}

# check_nothing_left APP: the drive holds what it held at remember_system
# and the uninstaller copy; APP's uninstall entry is gone, and HKLM holds
# exactly the keys it held then.
check_nothing_left() {
  check_same "only C:\\windows\\Qxunins3.exe is left on drive C:" \
    "$(printf '%s\n%s\n' "$FILES_BEFORE" "./windows/Qxunins3.exe" | sort -u)" "$(drive_listing)"
  check "the Uninstall\\$1 key is gone" \
    not python3 tests/e2e/prefix_read.py reg "$PREFIX/system.reg" "$UNINSTALL_PARENT\\$1"
  check_same "HKLM holds exactly the keys it held before" "$KEYS_BEFORE" "$(hklm_keys)"
}
