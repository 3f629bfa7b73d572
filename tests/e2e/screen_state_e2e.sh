#!/usr/bin/env bash
# What a person meets around the login and the lobby, in a real X server (Xvfb) against the test
# site, with input through the X server and screenshots in this test's build folder:
# - every window names itself to the desktop in UTF-8: _NET_WM_NAME typed UTF8_STRING, and
#   WM_NAME typed for what its bytes are (the main window, the message box, the options dialog,
#   the tooltip, the exit dialog), read back with xprop;
# - the message box takes its keys: Space and Escape close the login dialog's "no password" box,
#   Return the "密码错误" box of a refused login; after each the keyboard is back in the login
#   dialog, so the right password typed next logs in without a click;
# - the lobby's "我的权限" tooltip shows while the pointer rests on the score button;
# - the lobby's status strip reads otherwise behind a refused login than once logged in (both
#   saved enlarged for a person to read);
# - the login dialog's 找回密码 and the system message popup's 详情 open the site's pages in the
#   web browser (a recording stand-in for xdg-open), and the popup sits clear of the lobby's
#   status strip (screenshot);
# - a double-click on a room link opens the room once, in front, with no box asking to leave it.
# Everything it started is stopped by process id when it ends.
#
#   screen_state_e2e.sh <Plinovo> <sitesim> <x11_screenshot> <site data folder> <output folder>
#
# Exit 77 (skipped) only when Xvfb is missing or cannot start.
set -uo pipefail
. "$(dirname "$0")/x_desktop.sh"

plinovo=$1 sitesim=$2 shot=$3 site_data=$4 out=$5
patience=${PLINOVO_E2E_PATIENCE:-6}
mkdir -p "$out"
work=$(mktemp -d "$out/state.XXXXXX")
xvfb_pid="" site_pid="" client_pid=""

stop() {
  end_processes "$client_pid" "$site_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap stop EXIT
fail() { echo "e2e: $*" >&2; exit 1; }

command -v Xvfb >/dev/null || { echo "e2e: skipped: Xvfb is not installed (scripts/setup installs it)"; exit 77; }
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/setup installs it)"
command -v xprop >/dev/null || fail "xprop is not installed (scripts/setup installs it)"

start_xvfb 141 190

cat >"$work/scenario.json" <<EOF
{"resources": {"pack": "none"}}
EOF
start_e2e_site

# The web browser: a stand-in for xdg-open that notes the address of the forwarding page the
# client hands it.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<'OPENER'
#!/bin/sh
sed -n 's/.*content="0;url=\([^"]*\)".*/\1/p' "$1" | sed 's/&amp;/\&/g' >>"${0%/bin/xdg-open}/opened.log"
OPENER
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
# Waits until the browser was asked for an address that holds $1; prints it.
wait_opened() {
  for _ in $(seq 1 $((50 * patience))); do
    grep -F "$1" "$work/opened.log" 2>/dev/null | tail -1 | grep . && return 0
    sleep 0.1
  done
  return 1
}
site_pages="http://127.0.0.1:$(state_value http_port)/"

start_e2e_client
alive() { kill -0 "$client_pid" 2>/dev/null || fail "the client ended $1: $(cat "$work/client.log")"; }

window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Plinovo" 2>/dev/null | head -1)
[ -n "$window" ] || { cat "$work/client.log" >&2; fail "no main window appeared within 30 seconds"; }

# A window's title as the desktop reads it: xprop decodes each property by its type into UTF-8.
# Prints "<type of WM_NAME> <type of _NET_WM_NAME>|<WM_NAME text>|<_NET_WM_NAME text>".
title_of() {
  local props
  props=$(LC_ALL=C.UTF-8 xprop -id "$1" WM_NAME _NET_WM_NAME 2>/dev/null)
  printf '%s %s|%s|%s\n' \
    "$(printf '%s\n' "$props" | sed -n 's/^WM_NAME(\([A-Z0-9_]*\)).*/\1/p')" \
    "$(printf '%s\n' "$props" | sed -n 's/^_NET_WM_NAME(\([A-Z0-9_]*\)).*/\1/p')" \
    "$(printf '%s\n' "$props" | sed -n 's/^WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p')" \
    "$(printf '%s\n' "$props" | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p')"
}
# Fails unless window $1 ($2 names it) is titled $3 in both properties, _NET_WM_NAME as UTF-8.
expect_title() {
  local got
  got=$(title_of "$1")
  echo "e2e: $2 title: $got"
  [ "${got#* }" = "UTF8_STRING|$3|$3" ] && case "${got%% *}" in STRING|UTF8_STRING|COMPOUND_TEXT) true ;; *) false ;; esac ||
    fail "the $2 is not titled \"$3\" in UTF-8 on the desktop (WM_NAME type, _NET_WM_NAME type|WM_NAME|_NET_WM_NAME: $got)"
}
main_title=$(LC_ALL=C.UTF-8 xdotool getwindowname "$window" 2>/dev/null)
case "$main_title" in "Plinovo "*) ;; *) fail "the main window's title \"$main_title\" does not name the program" ;; esac
expect_title "$window" "main window" "$(title_of "$window" | cut -d'|' -f3)"
title_of "$window" | cut -d'|' -f3 | LC_ALL=C.UTF-8 grep -q '[^ -~]' ||
  fail "the main window's title holds no Chinese text: $(title_of "$window")"

login=$(wait_for_window_of_size 404 330 $((100 * patience))) || fail "no login dialog appeared"
read -r account password _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | head -1)
[ -n "$account" ] && [ -n "$password" ] || fail "the site file lists no demo account"

# The message box: the visible 280 x 165 window, once it shows; and until it went.
wait_box() { wait_for_window_of_size 280 165 $((100 * patience)); }
box_gone() {
  for _ in $(seq 1 $((50 * patience))); do
    xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
# How many lines of the site's exchange log hold $1 and $2.
exchanges() { grep "$1" "$work/exchange.jsonl" 2>/dev/null | grep -c "$2"; }
# Keys go where a person's keyboard goes: to the window with the X input focus.
focus_of() { xdotool getwindowfocus 2>/dev/null; }
# Waits (bounded by the patience) until window $1 has the keyboard; false when it never did.
wait_focus() {
  for _ in $(seq 1 $((20 * patience))); do
    [ "$(focus_of)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# 0. 找回密码 (293, 185 in the login dialog) opens the site's recovery page: the address the
# site's answer gave, which may come after the dialog showed: the click waits for the answer.
for _ in $(seq 1 $((50 * patience))); do
  grep -q '"dir":"out".*"server":"sitequery"' "$work/exchange.jsonl" 2>/dev/null && break
  sleep 0.1
done
xdotool mousemove --window "$login" $((293 + 12)) $((185 + 8)) click 1
opened=$(wait_opened "getpwd.aspx") || { "$shot" "$out/state_recovery_failed.png"; fail "找回密码 opened nothing (screen: $out/state_recovery_failed.png)"; }
[ "$opened" = "${site_pages}getpwd.aspx" ] || fail "找回密码 opened $opened, not the site's page ${site_pages}getpwd.aspx"
echo "e2e: 找回密码 opened $opened"
alive "after 找回密码"

# 1. An account and no password: the box asks for one. Space closes it; Escape closes the next.
xdotool windowraise "$login"
focus_and_wait "$window" || fail "the program did not see the main window take the keyboard"
focus_and_wait "$login" || fail "the program did not see the login dialog take the keyboard"
xdotool mousemove --window "$login" 150 162 click 1
xdotool type --delay 30 "$account"
xdotool mousemove --window "$login" 190 194 click 1
for key in space Escape; do
  xdotool key Return
  box=$(wait_box)
  [ -n "$box" ] || { "$shot" "$out/state_box_failed.png"; fail "an empty password brought no message box (screen: $out/state_box_failed.png)"; }
  wait_focus "$box" || fail "the message box came up without the keyboard (focus $(focus_of), box $box)"
  "$shot" "$out/state_box_$key.png" || fail "no screenshot of the message box"
  expect_title "$box" "message box" "系统提示"
  xdotool key "$key"
  box_gone "$box" || { "$shot" "$out/state_box_failed.png"; fail "$key did not close the message box (screen: $out/state_box_failed.png)"; }
  echo "e2e: $key closed the message box; screenshot $out/state_box_$key.png"
  # The keys after it are for the password box: the program gives the dialog the keyboard back.
  wait_program_focus "$login" ||
    fail "the keyboard did not come back to the login dialog after the box (focus $(focus_of), dialog $login)"
  alive "after the message box"
done

# 2. A wrong password: the site refuses, the box says 密码错误, Return closes it; the keyboard is
# back in the login dialog's password box, and the right password typed there logs in.
xdotool type --delay 30 "${password}x"
xdotool key Return
box=$(wait_box)
[ -n "$box" ] || { "$shot" "$out/state_refused_failed.png"; fail "a wrong password brought no message box (screen: $out/state_refused_failed.png)"; }
wait_focus "$box" || fail "the 密码错误 box came up without the keyboard"
"$shot" "$out/state_wrong_password.png" || fail "no screenshot of the refusal"
xdotool key Return
box_gone "$box" || { "$shot" "$out/state_refused_failed.png"; fail "Return did not close the 密码错误 box (screen: $out/state_refused_failed.png)"; }
for _ in $(seq 1 $((20 * patience))); do
  [ "$(focus_of)" = "$login" ] && break
  sleep 0.1
done
[ "$(focus_of)" = "$login" ] || { "$shot" "$out/state_refused_failed.png"; fail "after OK the keyboard is not back in the login dialog (focus $(focus_of), dialog $login)"; }
echo "e2e: Return closed the 密码错误 box and the login dialog has the keyboard again; screenshot $out/state_wrong_password.png"
wait_program_focus "$login" || fail "the program did not see the login dialog take the keyboard back"
xdotool type --delay 30 "$password"
xdotool key Return
if ! wait_for_accepted_login "$work/exchange.jsonl" $((150 * patience)); then
  "$shot" "$out/state_login_failed.png"
  fail "the password typed after the box did not log in (screen: $out/state_login_failed.png)"
fi
# The lobby's pages arrive, and the connection watch (every 5 s) reports the line: the status
# strip's network state (the text 80 in from the main window's right, in its last 18 rows)
# changes from "未连接", which it read behind the refusal.
eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/MAIN_/')"
strip_x=$((MAIN_X + MAIN_WIDTH - 82)) strip_y=$((MAIN_Y + MAIN_HEIGHT - 20))
net_state_changed() {
  changed=$("$(dirname "$shot")/png_diff" "$out/state_wrong_password.png" "$1" "$strip_x" "$strip_y" 80 20)
  [ "${changed:-0}" -gt 20 ]
}
for _ in $(seq 1 $((100 * patience))); do
  [ "$(exchanges '"dir":"http"' '"path":"/lobby.aspx"')" -gt 0 ] && break
  sleep 0.1
done
shot_until "$out/state_lobby.png" "" net_state_changed "$out/state_lobby.png"
alive "after the login"
echo "e2e: logged in with the keyboard alone after the box; screenshot $out/state_lobby.png"
# The site's system message popup (240 x 160) shows after the login in the bottom right corner,
# clear of the main window's status strip (its last 22 rows); its 详情 link (22, 99 into it)
# opens the message's details in the browser and closes the popup.
popup=$(wait_for_window_of_size 240 160 $((50 * patience))) ||
  fail "no system message popup after the login (screen: $out/state_lobby.png)"
shot_settled "$work/popup_drawn.png" "$popup" || fail "the popup's page was not drawn (picture: $work/popup_drawn.png)"
"$shot" "$out/state_popup.png" || fail "no screenshot of the popup"
eval "$(xdotool getwindowgeometry --shell "$popup" | sed 's/^/POPUP_/')"
"$(dirname "$shot")/png_crop" "$out/state_popup.png" $((MAIN_X + MAIN_WIDTH - 300)) $((MAIN_Y + MAIN_HEIGHT - 200)) \
  300 200 2 "$out/state_popup_place.png" || fail "no picture of the popup's corner"
echo "e2e: system message popup at $POPUP_X, $POPUP_Y (to $((POPUP_Y + 160))), the strip from $((MAIN_Y + MAIN_HEIGHT - 22)); picture $out/state_popup_place.png"
[ $((POPUP_Y + 160)) -le $((MAIN_Y + MAIN_HEIGHT - 22)) ] ||
  fail "the system message popup covers the status strip (picture: $out/state_popup_place.png)"
xdotool mousemove --window "$popup" 22 99 click 1
opened=$(wait_opened "notice.htm") || { "$shot" "$out/state_details_failed.png"; fail "详情 opened nothing (screen: $out/state_details_failed.png)"; }
[ "$opened" = "${site_pages}notice.htm" ] || fail "详情 opened $opened, not the site's page ${site_pages}notice.htm"
box_gone "$popup" || fail "the system message popup stayed after 详情"
echo "e2e: 详情 opened $opened and the popup went"
# The status strip's network state read "未连接" behind the refusal and changes once logged in;
# with the popup gone the lobby is drawn again beside it.
shot_until "$out/state_lobby_strip.png" "" net_state_changed "$out/state_lobby_strip.png"
"$(dirname "$shot")/png_crop" "$out/state_wrong_password.png" "$strip_x" "$strip_y" 80 20 4 \
  "$out/state_net_refused.png" || fail "no picture of the status strip"
"$(dirname "$shot")/png_crop" "$out/state_lobby_strip.png" "$strip_x" "$strip_y" 80 20 4 \
  "$out/state_net_logged_in.png" || fail "no picture of the status strip"
changed=$("$(dirname "$shot")/png_diff" "$out/state_wrong_password.png" "$out/state_lobby_strip.png" \
  "$strip_x" "$strip_y" 80 20)
echo "e2e: network state: $changed pixels changed from the refusal to the login; pictures $out/state_net_refused.png, $out/state_net_logged_in.png"
[ "${changed:-0}" -gt 20 ] || fail "the network state did not change with the login (pictures: $out/state_net_refused.png, $out/state_net_logged_in.png)"

# 3. The score button (86 x 68, 262 in from the lobby's right edge; the lobby 5, 31 into the
# main window, 5 in from its right): resting on it shows the rights tip in a window of its own.
main_width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
score_x=$((main_width - 5 - 262 + 43))
score_y=$((31 + 34))
visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
xdotool mousemove --window "$window" $((score_x - 200)) $((score_y + 200))
sleep 1  # a person's rest off every tool: the tip's 100 ms pointer watch has no event to wait on
before=$(visible_windows)
xdotool mousemove --window "$window" $((score_x - 3)) "$score_y"
sleep 0.1  # a person's pace: the pointer arrives, then moves within the button
xdotool mousemove --window "$window" "$score_x" "$score_y"
tip=""
for _ in $(seq 1 $((50 * patience))); do
  tip=$(comm -13 <(echo "$before") <(visible_windows) | head -1)
  [ -n "$tip" ] && break
  sleep 0.1
done
[ -z "$tip" ] || shot_settled "$work/tip_drawn.png" "$tip" || fail "the rights tip was not drawn (picture: $work/tip_drawn.png)"
"$shot" "$out/state_rights_tip.png" || fail "no screenshot of the rights tip"
[ -n "$tip" ] || fail "resting on the score button showed no tooltip (screen: $out/state_rights_tip.png)"
expect_title "$tip" "rights tooltip" "我的权限"
echo "e2e: the rights tooltip shows; screenshot $out/state_rights_tip.png"

# 4. The options dialog (a click on the avatar, 8, 6 into the lobby, 58 square): titled as its
# caption reads; Escape closes it.
xdotool mousemove --window "$window" $((5 + 8 + 29)) $((31 + 6 + 29)) click 1
options=$(wait_for_window_of_size 580 396 $((100 * patience))) ||
  { "$shot" "$out/state_options_failed.png"; fail "a click on the avatar opened no options dialog (screen: $out/state_options_failed.png)"; }
shot_settled "$work/options_drawn.png" "$options" || fail "the options dialog was not drawn (picture: $work/options_drawn.png)"
"$shot" "$out/state_options.png" || fail "no screenshot of the options dialog"
expect_title "$options" "options dialog" "个人设置"
timeout 10 xdotool windowfocus --sync "$options" 2>/dev/null
xdotool key Escape
box_gone "$options" || fail "Escape did not close the options dialog"
alive "after the options dialog"
echo "e2e: options dialog titled and closed by Escape; screenshot $out/state_options.png"

# 5. The focus mark: a box with two buttons shows which one Enter presses, and Tab moves the
# mark. The main window's close button (52 in from its right) brings the 320 x 160 exit dialog,
# whose "切换用户" (50, 50, 80 x 84) brings the login dialog back; its account list (the combo's
# drop button, 272, 162 into the dialog) holds the account that logged in, and the row's delete
# mark (167, 24 into the 185 x 50 list) asks in a box with OK and cancel (70 x 22 each, at 60
# and 150, 130 into the box). A click on a main window still disabled by the closing options
# dialog is lost, so a person would click again, and so does this step.
# The exit dialog names itself to the desktop as its painted title does.
on_exit_dialog() { expect_title "$1" "exit dialog" "系统提示"; }
back_to_login_through_exit_dialog "$out/state_mark_failed.png"
xdotool mousemove --window "$login" 272 162 click 1
list=$(wait_for_window_of_size 185 50 $((50 * patience))) ||
  { "$shot" "$out/state_mark_failed.png"; fail "the account list did not open with the logged-in account (screen: $out/state_mark_failed.png)"; }
# The mark answers only on the row under the pointer: the pointer comes onto the row first (the
# program reads that move before the press).
xdotool mousemove --window "$list" 90 24
xdotool mousemove --window "$list" 167 24 click 1
box=$(wait_box)
[ -n "$box" ] || { "$shot" "$out/state_mark_failed.png"; fail "the account's delete mark asked nothing (screen: $out/state_mark_failed.png)"; }
# The pointer off the box: a button under it would show its hover face.
xdotool mousemove 0 0
wait_focus "$box" || fail "the box with two buttons came up without the keyboard"
eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/BOX_/')"
colours="$(dirname "$shot")/png_colours"
# The colours along the row 3 pixels inside the top of the button at x $2 of the box, in
# screenshot $1: the plain face shows one there, the dotted mark two.
mark_row() { "$colours" "$1" $((BOX_Y + 133)) $((BOX_X + $2 + 4)) $((BOX_X + $2 + 65)) 1; }
# Whether screenshot $1 shows the mark on the button at x $2 and not on the one at x $3.
mark_on() { [ "$(mark_row "$1" "$2")" = 2 ] && [ "$(mark_row "$1" "$3")" = 1 ]; }
# Each screenshot is taken once the box shows the mark where it is to be (bounded), so the
# assertions below look at a finished drawing.
shot_until "$out/state_mark_ok.png" "" mark_on "$out/state_mark_ok.png" 60 150
xdotool key Tab
shot_until "$out/state_mark_cancel.png" "" mark_on "$out/state_mark_cancel.png" 150 60
rows="$(mark_row "$out/state_mark_ok.png" 60) $(mark_row "$out/state_mark_ok.png" 150)"
rows="$rows $(mark_row "$out/state_mark_cancel.png" 60) $(mark_row "$out/state_mark_cancel.png" 150)"
moved=$("$(dirname "$shot")/png_diff" "$out/state_mark_ok.png" "$out/state_mark_cancel.png" \
  "$BOX_X" "$BOX_Y" 280 165)
for name in ok cancel; do
  "$(dirname "$shot")/png_crop" "$out/state_mark_$name.png" $((BOX_X + 50)) $((BOX_Y + 120)) 180 42 4 \
    "$out/state_mark_${name}_buttons.png" || fail "no picture of the box's buttons"
done
echo "e2e: colours along the mark's row of OK and cancel: $rows (focus on OK, then on cancel); $moved pixels of the box changed; pictures $out/state_mark_ok_buttons.png, $out/state_mark_cancel_buttons.png"
[ "$rows" = "2 1 1 2" ] || fail "the focused button does not show the mark, or it did not move with Tab (colours along the mark's row: $rows; pictures $out/state_mark_ok_buttons.png, $out/state_mark_cancel_buttons.png)"
[ "${moved:-0}" -gt 40 ] || fail "Tab changed only $moved pixels of the box"
xdotool key Return
box_gone "$box" || { "$shot" "$out/state_mark_failed.png"; fail "Return did not close the box (screen: $out/state_mark_failed.png)"; }
alive "after the box with two buttons"

# 6. A double-click on a room link: one room request and one room, and no box asking whether to
# leave the room it just opened. The login dialog of step 5 logs in again (its boxes emptied
# from their ends first); the room directory page (297, 112 into the main window) comes again
# with the login, and its first room link ("欢乐大厅") is the first cell under the site's and
# the zone's headings. Entering a room leaves the lobby, so this is the last step.
accepted_logins() { grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":19' | grep -c '"result":0,'; }
logins_before=$(accepted_logins)
pages_before=$(exchanges '"dir":"http"' '"path":"/lobby.aspx"')
xdotool mousemove --window "$login" 150 162 click 1
xdotool key End
for _ in $(seq 1 24); do xdotool key BackSpace; done
xdotool type --delay 30 "$account"
xdotool mousemove --window "$login" 190 194 click 1
xdotool key End
for _ in $(seq 1 24); do xdotool key BackSpace; done
xdotool type --delay 30 "$password"
xdotool key Return
for _ in $(seq 1 $((100 * patience))); do
  [ "$(accepted_logins)" -gt "$logins_before" ] &&
    [ "$(exchanges '"dir":"http"' '"path":"/lobby.aspx"')" -gt "$pages_before" ] && break
  sleep 0.1
done
[ "$(exchanges '"dir":"http"' '"path":"/lobby.aspx"')" -gt "$pages_before" ] ||
  { "$shot" "$out/state_room_failed.png"; fail "the second login brought no room directory (screen: $out/state_room_failed.png)"; }
shot_settled "$work/directory_drawn.png" "$window" 297 112 480 170 ||
  { "$shot" "$out/state_room_failed.png"; fail "the room directory was not drawn (screen: $out/state_room_failed.png)"; }
requests_before=$(exchanges '"dir":"in"' '"type":258')
# The two clicks close together, so that the program reads both before the room opens (as a
# busy machine delivers a person's double-click): each press then reaches the link.
xdotool mousemove --window "$window" $((297 + 32)) $((112 + 83)) click --repeat 2 --delay 1 1
room=$(wait_for_window_of_size 1024 736 $((100 * patience))) ||
  { "$shot" "$out/state_room_failed.png"; fail "a double-click on the room link opened no room (screen: $out/state_room_failed.png)"; }
# A second request would be asked about within moments of the room showing.
box=""
for _ in $(seq 1 $((10 * patience))); do
  box=$(window_of_size 280 165)
  [ -n "$box" ] && break
  sleep 0.2
done
"$shot" "$out/state_room_double_click.png" || fail "no screenshot of the room"
requests=$(( $(exchanges '"dir":"in"' '"type":258') - requests_before ))
rooms=$(for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
  [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" = 1024 ] && echo "$w"; done | wc -l)
echo "e2e: a double-click on the room link: $requests room request(s), $rooms room window(s), box: ${box:-none}; screenshot $out/state_room_double_click.png"
[ -z "$box" ] || fail "a double-click on the room link asked whether to leave the room it opened (screen: $out/state_room_double_click.png)"
[ "$requests" -eq 1 ] || fail "a double-click on the room link asked the site for a room $requests times"
[ "$rooms" -eq 1 ] || fail "a double-click on the room link left $rooms room windows"
# The second press reached the lobby as the double click's, after the first click had opened
# the room: the room stays in front (xwininfo lists the root's children from the top down).
stack=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
room_at=$(echo "$stack" | grep -n -x "$(printf '0x%x' "$room")" | cut -d: -f1)
main_at=$(echo "$stack" | grep -n -x "$(printf '0x%x' "$window")" | cut -d: -f1)
echo "e2e: stacking from the top: the room at $room_at, the main window at $main_at"
[ -n "$room_at" ] && [ -n "$main_at" ] && [ "$room_at" -lt "$main_at" ] ||
  fail "after the double-click the main window is stacked over the room (screen: $out/state_room_double_click.png)"
alive "after the double-click on the room link"
exit 0
