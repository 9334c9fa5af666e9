# shellcheck shell=bash
# Driving the setup as a person does: the wizard page by page by keyboard
# (the mouse only where nothing else works), the licence dialog, the folder
# picker and the message boxes, with a picture of every page and box.
# Sourced after wine_env.sh; the functions work inside a scenario.
#
# The wizard is found with qxprobe by its controls (its own Next button),
# not by its title: under Wine its title bar shows the current page's
# template caption ("Welcome to Setup", "Where to install?", "Install"), on
# Windows the setup's title. The probe also tells which page is showing and
# how its buttons stand.
#
# The reusable whole: wizard_install SETUP DIR ANSWER... (see there).

WIZARD=""       # the wizard's X window
WIZARD_DUMP=""  # what the probe read from the wizard when its page last came
LICENCE=""      # the licence dialog's X window
LICENCE_DUMP=""

readonly WIZARD_BACK=12323 WIZARD_NEXT=12324 WIZARD_FINISH=12325

# A control's line in a probe dump: "control ID CLASS STYLE VISIBLE ENABLED X Y W H "TEXT"".
dump_control() { grep -m1 "^control $2 " <<<"$1"; }
# "VISIBLE ENABLED" of a control (each 0 or 1), "gone" when it is not there.
control_state() {
  local line
  line=$(dump_control "$1" "$2") || { echo gone; return; }
  read -r _ _ _ _ visible enabled _ <<<"$line"
  echo "$visible $enabled"
}
# A control's text, with line breaks as "|".
control_text() {
  local line
  line=$(dump_control "$1" "$2") || return 1
  line=${line#*\"}
  echo "${line%\"}"
}
dump_focus() { sed -n 's/^focus //p' <<<"$1"; }
dump_xwindow() { sed -n 's/^xwindow //p' <<<"$1"; }

# The buttons each page asks for, as "Back Next Finish" states: the Welcome
# page has no Back, the last page shows Finish instead of Next.
WIZARD_BUTTONS=("1 0|1 1|0 0" "1 1|1 1|0 0" "1 1|0 0|1 1")
wizard_buttons() {
  echo "$(control_state "$1" $WIZARD_BACK)|$(control_state "$1" $WIZARD_NEXT)|$(control_state "$1" $WIZARD_FINISH)"
}

# wizard_page INDEX NAME: waits until the wizard shows page INDEX (0 Welcome,
# 1 Install where, 2 Finish) with that page's buttons; then takes the
# picture NAME. The wizard's X window is then in $WIZARD, the probe's
# reading in $WIZARD_DUMP. On a timeout: FAIL, a picture, status 1.
wizard_page() {
  local index="$1" name="$2" deadline dump=""
  deadline=$((SECONDS + $(stretch 20)))
  while ((SECONDS < deadline)); do
    dump=$(probe dump wizard)
    if grep -qx "page $index" <<<"$dump" && [[ "$(wizard_buttons "$dump")" == "${WIZARD_BUTTONS[$index]}" ]]; then
      WIZARD=$(dump_xwindow "$dump")
      WIZARD_DUMP=$dump
      shot "$name"
      return 0
    fi
    sleep 0.2
  done
  fail "the wizard did not come to its $name page (page $index, buttons ${WIZARD_BUTTONS[$index]}) within $(stretch 20) s"
  sed -n 's/^\(page\|focus\)/  &/p' <<<"$dump"
  screenshot "no-$name-page"
  return 1
}

wizard_keys() { window_keys "$WIZARD" "$@"; }

# click DUMP ID: a mouse click in the middle of a control the probe read.
click() {
  local line x y w h
  line=$(dump_control "$1" "$2") || return 1
  read -r _ _ _ _ _ _ x y w h _ <<<"$line"
  timeout 10 xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# wizard_press next|finish|back|cancel: presses a wizard button by its key
# (Enter, Enter, Alt+B, Escape); when the wizard has no keyboard focus, by
# a click. Under Wine the focus is lost when the wizard disables or hides
# the button that held it (Next when Finish comes, Back on the Welcome
# page), and keys then reach no button; on Windows the wizard passes the
# focus on.
wizard_press() {
  local dump key id
  case "$1" in
    next) key=Return id=$WIZARD_NEXT ;;
    finish) key=Return id=$WIZARD_FINISH ;;
    back) key=alt+b id=$WIZARD_BACK ;;
    cancel) key=Escape id=2 ;;
  esac
  dump=$(probe dump wizard)
  if [[ -n "$(dump_focus "$dump")" ]]; then
    wizard_keys "$key"
  else
    click "$dump" "$id"
  fi
}

# licence_wait: waits for the licence dialog with its text loaded (the
# focus is then on the text); its X window in $LICENCE, the probe's reading
# in $LICENCE_DUMP, a picture. On a timeout: FAIL, status 1.
licence_wait() {
  local deadline dump=""
  deadline=$((SECONDS + $(stretch 20)))
  while ((SECONDS < deadline)); do
    dump=$(probe dump licence)
    if [[ "$(dump_focus "$dump")" == 1010 ]]; then
      LICENCE=$(dump_xwindow "$dump")
      LICENCE_DUMP=$dump
      shot licence
      return 0
    fi
    sleep 0.2
  done
  fail "no licence dialog with its text in focus within $(stretch 20) s"
  screenshot "no-licence"
  return 1
}

# From the licence text, Tab reaches Accept and a second Tab Exit Setup.
licence_accept() { licence_wait && window_keys "$LICENCE" Tab space; }
licence_exit() { licence_wait && window_keys "$LICENCE" Tab Tab space; }

# where_type DIR: on the Install where page, replaces the Path box's text
# with DIR, typed.
where_type() {
  local _
  for _ in 1 2 3 4 5 6; do
    [[ "$(dump_focus "$(probe dump wizard)")" == 1024 ]] && break
    wizard_keys Tab
  done
  wizard_keys Home shift+End BackSpace &&
    timeout 30 xdotool type --delay 10 "$1"
}

# The Path box's text as the wizard shows it now.
where_text() { control_text "$(probe dump wizard)" 1024; }

# answer CAPTION KEY WHAT: waits for a message box titled CAPTION that is
# not among the boxes answered before ($ANSWERED), takes its picture, sends
# KEY and waits for it to close. FAIL and status 1 when it does not come.
ANSWERED=""
answer() {
  local caption="$1" key="$2" what="$3" id
  if ! id=$(window_wait "$caption" $ANSWERED); then
    fail "$what: no box captioned '$caption'"
    return 1
  fi
  ANSWERED="$ANSWERED $id"
  shot "box-${caption// /-}"
  window_answer "$id" "$key" || { fail "$what: the box did not close"; return 1; }
}

# answer_boxes ANSWER...: answers message boxes in order, each ANSWER being
# CAPTION=KEY.
answer_boxes() {
  local answer
  for answer in "$@"; do
    answer "${answer%=*}" "${answer##*=}" "the box '${answer%=*}' (answer ${answer##*=})" || return 1
  done
}

# wizard_start SETUP: starts the setup file and waits for its Welcome page.
wizard_start() {
  ANSWERED=""
  program_start_seen wizard_there "$1"
  wizard_page 0 welcome
}

# The wizard or a message box is up (for program_start_seen).
wizard_there() { probe dump wizard | grep -q '^page ' || [[ -n "$(boxes)" ]]; }

# wizard_finish ANSWER...: from the Install where page on: Next, Finish,
# then the message boxes as answer_boxes takes them; waits for the program
# to end (the clean-up takes ten seconds; WIZARD_WAIT seconds at most, 60
# unless set, for a payload that takes long) and checks its exit code.
wizard_finish() {
  local code
  wizard_press next && wizard_page 2 finish && wizard_press finish &&
    WINDOW_WAIT="${WIZARD_WAIT:-60}" answer_boxes "$@"
  code=$(program_wait "${WIZARD_WAIT:-60}")
  check "setup ends with exit code 0 (got $code)" test "$code" = 0
}

# wizard_install SETUP DIR ANSWER...: a whole installation through the
# wizard: Welcome Next, licence Accept, DIR typed into the Path box (an
# empty DIR keeps the proposed directory), Next, Finish, then the message
# boxes that follow, in order, each ANSWER being CAPTION=KEY: "Setup=y" or
# "Setup=n" for a desktop or Quick Launch offer, "Setup Complete=n" for the
# closing question. Ends when the program has ended, with a check of its
# exit code 0; FAIL lines on the way. A payload that takes long to install
# sets WIZARD_WAIT (seconds; 60 unless set) for the first box and the end.
wizard_install() {
  local setup="$1" dir="$2"
  shift 2
  if wizard_start "$setup" && wizard_press next && licence_accept && wizard_page 1 where &&
    { [[ -z "$dir" ]] || where_type "$dir"; }; then
    wizard_finish "$@"
  else
    program_wait "${WIZARD_WAIT:-60}" >/dev/null
  fi
}

# ---- The folder picker --------------------------------------------------

PICKER_DUMP=""

# picker_open: from the Install where page, Browse by keyboard (Tab to it,
# Space); waits for the picker laid out anew (the focus on its directory
# list) and takes its picture; the probe's reading in $PICKER_DUMP. On a
# timeout: FAIL, status 1.
picker_open() {
  local _ deadline
  for _ in 1 2 3 4 5 6; do
    [[ "$(dump_focus "$(probe dump wizard)")" == 1007 ]] && break
    wizard_keys Tab
  done
  wizard_keys space
  deadline=$((SECONDS + $(stretch 20)))
  while ((SECONDS < deadline)); do
    PICKER_DUMP=$(probe dump picker)
    if [[ "$(dump_focus "$PICKER_DUMP")" == 1121 ]]; then
      shot picker
      return 0
    fi
    sleep 0.2
  done
  fail "the folder picker did not open within $(stretch 20) s"
  screenshot no-picker
  return 1
}

# picker_enter NAME: opens the directory NAME in the picker's directory
# list with a double click (the list opens a directory on nothing else);
# waits until the current-directory line ends in it.
picker_enter() {
  local point deadline
  point=$(probe entry "$1") || { fail "the picker lists no directory '$1'"; return 1; }
  timeout 10 xdotool mousemove ${point% *} ${point#* } click --repeat 2 --delay 80 1
  deadline=$((SECONDS + $(stretch 10)))
  while ((SECONDS < deadline)); do
    PICKER_DUMP=$(probe dump picker)
    if [[ "$(control_text "$PICKER_DUMP" 1088)" == *"\\${1,,}" ]]; then
      shot "picker-${1// /-}"
      return 0
    fi
    sleep 0.2
  done
  fail "the picker did not open '$1'"
  screenshot picker-stuck
  return 1
}

# picker_ok: OK by Enter; waits for the picker to close.
picker_ok() { window_answer "$(dump_xwindow "$PICKER_DUMP")" Return; }
