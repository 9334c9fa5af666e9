#!/usr/bin/env bash
# The background window behind a default installation: it covers the
# screen with the blue gradient (sampled rows fall from blue 255 by one per
# band of client height / 220 rows); after the closing question its title
# becomes "Setup is cleaning up..." until the program ends; a request to
# move it or change its size then leaves it where it is. (The request is
# made when no dialog is open: the lock drops every flag of a request,
# SWP_NOZORDER too, so the window comes to the top, and Wine then shows it
# above the dialogs it owns.)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/e2e/wine_env.sh
source tests/e2e/tool_setup.sh
source tests/e2e/wizard.sh
scenario_begin background

setup=$(tool_setup_file)

# The colour of one pixel of a picture, as RRGGBB.
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tail -1; }

# Rows of the gradient, one a line as "ROW RRGGBB", at columns right of
# the wizard and clear of the texts, from the picture of the Welcome page.
gradient_rows() {
  local picture="$1" cx cy cw ch band k row expected="" actual=""
  read -r _ cx cy cw ch <<<"$(probe dump background | grep '^client ')"
  band=$((ch / 220))
  ((band < 1)) && band=1
  for k in 0 1 2 50 100 150 200 219 $(((ch - 1) / band)); do
    row=$((k * band + band / 2))
    ((row < ch)) || continue
    expected+="$row $(printf '0000%02X' $((k < 255 ? 255 - k : 0)))"$'\n'
    actual+="$row $(pixel "$picture" $((cx + cw - 100)) $((cy + row)))"$'\n'
  done
  check_same "the gradient falls from blue 255 by one per band of $band rows (client height $ch)" \
    "$expected" "$actual"
}

if wizard_start "$setup"; then
  gradient_rows "$E2E_LAST_SHOT"
  background=$(probe find background | cut -d' ' -f1)
  if wizard_press next && licence_accept && wizard_page 1 where && wizard_press next && wizard_page 2 finish &&
    wizard_press finish && answer_boxes "Setup=n" "Setup=n" "Setup Complete=n"; then
    cleaning() {
      local deadline=$((SECONDS + $(stretch 10)))
      while ((SECONDS < deadline)); do
        [[ "$(xdotool getwindowname "$background" 2>/dev/null)" == "Setup is cleaning up..." ]] && return 0
        sleep 0.2
      done
      return 1
    }
    check "after the closing question the window's title is 'Setup is cleaning up...'" cleaning
    shot cleaning-up
    moved=$(probe move)
    check_same "a request to move and resize the window leaves it as it was" \
      "$(sed -n 's/^before //p' <<<"$moved")" "$(sed -n 's/^after //p' <<<"$moved")"
    check "the window covers the screen" grep -qx 'before 0 0 1024 768' <<<"$moved"
  fi
fi
code=$(program_wait 60)
check "setup ends with exit code 0 (got $code)" test "$code" = 0
