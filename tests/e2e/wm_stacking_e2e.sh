#!/usr/bin/env bash
# Under a window manager (openbox, which decides stacking and focus as a desktop does), in a
# real X server (Xvfb) against the test site, with input through the X server:
# - the system message popup, closed and opened again from the lobby's broadcast icon, still
#   asks to stay above the other windows, and stays above the main window a click raised;
# - quick double-clicks on a room link a few seconds after a typed login, at several speeds:
#   each opens the room in front, with the keyboard, and leaves neither the "entering the room"
#   box (266 x 87) on the screen nor the lobby over the room; the box is shown and hidden within
#   moments there, while the window manager minimises the lobby the box belongs to;
# - leaving the room brings the lobby back with the popup still over it;
# - the room moved by the window manager (Alt and a drag) stays where it was put, and its
#   emoticon picker opens by the button where the room now is;
# - the lobby maximised again fills the screen, and the popup opened again stays over it;
# - the popup left open stays over the lobby as the lobby is restored and maximised by its
#   button and by a double-click on its caption, and the broadcast icon leaves it so;
# - 切换用户 takes the last user's popup off the screen with the lobby.
# Screenshots go to this test's build folder. Everything it started is stopped by process id.
#
#   wm_stacking_e2e.sh <Plinovo> <sitesim> <x11_screenshot> <site data folder> <output folder>
#
# Exit 77 (skipped) when Xvfb or openbox is missing or Xvfb cannot start.
set -uo pipefail
. "$(dirname "$0")/x_desktop.sh"

plinovo=$1 sitesim=$2 shot=$3 site_data=$4 out=$5
patience=${PLINOVO_E2E_PATIENCE:-6}
# Double-clicks, one room visit each: the pause between the two clicks, in milliseconds.
clicks=${PLINOVO_E2E_WM_CLICKS:-"80 160"}
mkdir -p "$out"
work=$(mktemp -d "$out/wm.XXXXXX")
xvfb_pid="" wm_pid="" site_pid="" client_pid=""

stop() { end_e2e_run $? "$client_pid" "$site_pid" "$wm_pid" "$xvfb_pid"; }
trap stop EXIT
fail() { echo "e2e: $*" >&2; exit 1; }

skip_without Xvfb openbox
need_tools xdotool xprop xwininfo

start_xvfb 191 240
start_openbox
searches_keep_to_the_client

cat >"$work/scenario.json" <<EOF
{"resources": {"pack": "none"}}
EOF
start_e2e_site
start_e2e_client
alive() { kill -0 "$client_pid" 2>/dev/null || fail "the client ended $1: $(cat "$work/client.log")"; }
read -r account password _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | head -1)
[ -n "$account" ] && [ -n "$password" ] || fail "the site file lists no demo account"

hex() { printf '0x%x' "$1"; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
# The window manager's stacking of the client's windows, from the top down.
stack() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g' | tac; }
# True when window $1 is stacked over window $2 (both managed).
above() {
  local s a b
  s=$(stack)
  a=$(echo "$s" | grep -n -x "$(hex "$1")" | cut -d: -f1)
  b=$(echo "$s" | grep -n -x "$(hex "$2")" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
# The client's window of $1 x $2 pixels, shown or not.
any_window_of_size() {
  local w g
  for w in $(command xdotool search --pid "$client_pid" 2>/dev/null); do
    g=$(command xdotool getwindowgeometry --shell "$w" 2>/dev/null)
    [ "$(printf '%s\n' "$g" | sed -n 's/^WIDTH=//p')x$(printf '%s\n' "$g" | sed -n 's/^HEIGHT=//p')" = "$1x$2" ] &&
      { echo "$w"; return 0; }
  done
  return 1
}
lobby_pages() { grep '"dir":"http"' "$work/exchange.jsonl" 2>/dev/null | grep -c '"path":"/lobby.aspx"'; }

wait_for_main_and_login
# The main window starts filling the screen; openbox puts an undecorated window of the screen's
# size that has the keyboard in its full-screen layer, over every window asking to stay above.
# Its maximise button (40 x 16 at right - 92, 2) gives it its normal size (800 wide), as on a
# desktop with a panel, where the work area is smaller than the screen.
click_maximise_until_width 800 || fail "the maximise button did not give the main window its normal size"
pages_before=$(lobby_pages)
log_in_through_x "$window" "$login" "$account" "$password"
wait_for_accepted_login "$work/exchange.jsonl" $((150 * patience)) ||
  { "$shot" "$out/wm_login_failed.png"; fail "the site saw no login (screen: $out/wm_login_failed.png)"; }
for _ in $(seq 1 $((100 * patience))); do
  [ "$(lobby_pages)" -gt "$pages_before" ] && break
  sleep 0.1
done
[ "$(lobby_pages)" -gt "$pages_before" ] || fail "the login brought no room directory"

# 1. The system message popup (240 x 160) after the login; its close button (50 in from its
# right, 2 down) closes it and the broadcast icon (5, 19 above the main window's bottom, 16 x
# 14) opens it again. It asks to stay above (_NET_WM_STATE_ABOVE) both times, and a click on the
# main window, which the window manager raises, leaves it above.
popup=$(wait_for_window_of_size 240 160 $((50 * patience))) ||
  { "$shot" "$out/wm_popup_failed.png"; fail "no system message popup after the login (screen: $out/wm_popup_failed.png)"; }
xprop -id "$popup" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE ||
  fail "the popup does not ask to stay above: $(xprop -id "$popup" _NET_WM_STATE)"
xdotool mousemove --window "$popup" $((240 - 50 + 23)) 10 click 1
for _ in $(seq 1 $((30 * patience))); do viewable "$popup" || break; sleep 0.1; done
viewable "$popup" && fail "the popup's close button did not close it"
main_height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
xdotool mousemove --window "$window" $((5 + 8)) $((main_height - 19 + 7)) click 1
popup=$(wait_for_window_of_size 240 160 $((50 * patience))) ||
  { "$shot" "$out/wm_popup_failed.png"; fail "the broadcast icon did not open the popup again (screen: $out/wm_popup_failed.png)"; }
popup_state=$(xprop -id "$popup" _NET_WM_STATE)
xdotool mousemove --window "$window" 600 300 click 1
for _ in $(seq 1 $((20 * patience))); do above "$popup" "$window" && break; sleep 0.1; done
"$shot" "$out/wm_popup_again.png" || fail "no screenshot of the popup"
echo "e2e: the popup opened again: $popup_state; stacked over the clicked main window: $(above "$popup" "$window" && echo yes || echo no); screenshot $out/wm_popup_again.png"
echo "$popup_state" | grep -q _NET_WM_STATE_ABOVE || fail "the popup opened again no longer asks to stay above ($popup_state)"
above "$popup" "$window" || fail "the popup went under the main window a click raised (screen: $out/wm_popup_again.png)"
alive "after the popup"

# 2. Double-clicks on the room link ("欢乐大厅": the page view sits 297, 112 into the main window,
# the link 32, 83 into it), each a few seconds after the lobby came. The room window is 1024 x
# 736; its close button (53 in from its right, 2 down) leaves it and brings the lobby back.
# 3. In the first room: the window manager moves the room (Alt and a drag, its own move), and
# the emoticon picker (335 x 235), opened by its button on the room's tool bar (180 into the
# bar, 20 square; the bar 3 + 236 in, 3 + 94 + 24 above the room's bottom), opens above the
# button where the room now is: at the same place relative to the room as before the move. The
# room stays where the window manager put it (the program does not move it back). A click on
# the room closes the picker.
geometry() { xdotool getwindowgeometry --shell "$1" | sed -n "s/^$2=//p"; }
picker_follows_the_room() {
  local face_x=$((3 + 236 + 180 + 10)) face_y=$(($(geometry "$room" HEIGHT) - 3 - 94 - 24 + 2 + 10))
  local picker="" dx dy room_x room_y moved_x moved_y
  open_picker() {
    # The button lights under the pointer before it takes a press.
    point_until_lit "$room" "$face_x" "$face_y" $((face_x - 10)) $((face_y - 10)) 20 20 ||
      fail "the emoticon button did not light under the pointer"
    xdotool click 1
    picker=$(wait_for_window_of_size 335 235 $((50 * patience))) ||
      { "$shot" "$out/wm_picker_failed.png"; fail "the emoticon button opened no picker (screen: $out/wm_picker_failed.png)"; }
  }
  # The picker goes when the room takes the keyboard back: a click on the room's caption row.
  close_picker() {
    xdotool mousemove --window "$room" 300 10 click 1
    for _ in $(seq 1 $((30 * patience))); do viewable "$picker" || return 0; sleep 0.1; done
    fail "a click on the room did not close the picker"
  }
  open_picker
  picker_for_a_new_user
  room_x=$(geometry "$room" X) room_y=$(geometry "$room" Y)
  dx=$(($(geometry "$picker" X) - room_x)) dy=$(($(geometry "$picker" Y) - room_y))
  close_picker
  sleep 1  # a person's pace: longer than the double-click time before the next press
  # The window manager's move: Alt held, a drag from the room's middle 90 right and 30 down (in
  # screen coordinates: the room moves under the pointer), its caption still on the screen.
  xdotool mousemove $((room_x + 600)) $((room_y + 400)) keydown alt mousedown 1
  for step in 1 2 3 4 5 6; do
    xdotool mousemove $((room_x + 600 + 15 * step)) $((room_y + 400 + 5 * step))
    sleep 0.1
  done
  xdotool mouseup 1 keyup alt
  for _ in $(seq 1 $((30 * patience))); do
    [ "$(geometry "$room" X)" != "$room_x" ] && break
    sleep 0.1
  done
  moved_x=$(geometry "$room" X) moved_y=$(geometry "$room" Y)
  [ "$moved_x" != "$room_x" ] || fail "Alt and a drag did not move the room (window manager: $(cat "$work/wm.log"))"
  # A program fighting the move answers the move before the press that opens the picker, which
  # reaches it after the move: once the picker shows, the room is where the program left it.
  open_picker
  [ "$(geometry "$room" X),$(geometry "$room" Y)" = "$moved_x,$moved_y" ] ||
    fail "the room went from where the window manager put it ($moved_x,$moved_y) to $(geometry "$room" X),$(geometry "$room" Y)"
  "$shot" "$out/wm_picker_moved.png" || fail "no screenshot of the picker"
  local at_x=$(($(geometry "$picker" X) - moved_x)) at_y=$(($(geometry "$picker" Y) - moved_y))
  echo "e2e: the room moved by the window manager from $room_x,$room_y to $moved_x,$moved_y; the picker at $at_x,$at_y from the room (before the move $dx,$dy); screenshot $out/wm_picker_moved.png"
  [ "$at_x,$at_y" = "$dx,$dy" ] ||
    fail "the picker opened at $at_x,$at_y from the moved room, not at $dx,$dy (screen: $out/wm_picker_moved.png)"
  [ "$(geometry "$room" X),$(geometry "$room" Y)" = "$moved_x,$moved_y" ] ||
    fail "the room left the place the window manager gave it when the picker opened"
  close_picker
}

# Whether the window manager names window $1 the active one.
wm_active_is() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "$(hex "$1")\$"; }
# Waits until the window manager holds window $1 maximised ($2 yes) or not (no); false when not
# within 5 s times $patience.
wm_maximised_is() {
  local state
  for _ in $(seq 1 $((50 * patience))); do
    state=no
    xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT && state=yes
    [ "$state" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The account is a 注册用户 (level 1), to whom the room refuses member faces. The picker opens on
# the default site's first group, "动物" (member faces): its page (330 x 180 at 2, 25 in the
# picker) shows faded under a red hint across its middle, and its tab (45 x 18 at 2, 2) is drawn
# pressed. The second tab, "默认" (faces anyone may send), shows its page plain, without the hint.
hint_pixels() {  # red ink along the middle of the page in screenshot $1
  local y c n=0
  for y in $(seq 108 2 122); do
    while read -r c; do
      [ ${#c} -eq 6 ] || continue
      [ $((16#${c:0:2})) -ge 160 ] && [ $((16#${c:2:2})) -le 120 ] && [ $((16#${c:4:2})) -le 120 ] &&
        n=$((n + 1))
    done < <("$(dirname "$shot")/png_colours" "$1" "$y" 40 295 1 line | tr ' ' '\n')
  done
  echo "$n"
}
# Screenshots of the picker into $1, a tenth of a second apart, until its hint pixels pass the
# test $2 $3 (as in `[ hints $2 $3 ]`), 3 s times $patience at the most; sets $hints to the last
# count.
hints_until() {
  hints=0
  for _ in $(seq 1 $((30 * patience))); do
    sleep 0.1
    "$shot" "$1" "$picker" || fail "no screenshot of the picker"
    hints=$(hint_pixels "$1")
    [ "$hints" "$2" "$3" ] && break
  done
}
picker_for_a_new_user() {
  local member=0 free=0
  hints_until "$out/wm_picker_member_faces.png" -gt 20
  member=$hints
  xdotool mousemove --window "$picker" $((2 + 45 + 22)) $((2 + 9)) click 1
  hints_until "$out/wm_picker_free_faces.png" -eq 0
  free=$hints
  echo "e2e: the picker for a 注册用户: $member hint pixels over the member faces, $free over the faces anyone may send; screenshots $out/wm_picker_member_faces.png, $out/wm_picker_free_faces.png"
  [ "$member" -gt 20 ] || fail "the member faces show no hint for a 注册用户 (picture: $out/wm_picker_member_faces.png)"
  [ "$free" -eq 0 ] || fail "the faces anyone may send show the member hint (picture: $out/wm_picker_free_faces.png)"
  # Back to the first tab, as the rest of the walk found it: its hint shows again.
  xdotool mousemove --window "$picker" $((2 + 22)) $((2 + 9)) click 1
  hints_until "$work/wm_picker_back.png" -gt 20
  [ "$hints" -gt 20 ] || fail "the first tab of the picker did not come back (picture: $work/wm_picker_back.png)"
}

room_logins() { grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":261' | grep -c '"result":0,'; }
visit=0
for pause_ms in $clicks; do
  visit=$((visit + 1))
  # The lobby settles: its room directory (the page view 297, 112 into it) is drawn whole.
  shot_settled "$work/wm_lobby_settled.png" "$window" 297 112 480 170 ||
    { "$shot" "$out/wm_room_failed.png"; fail "the lobby's room directory was not drawn (screen: $out/wm_room_failed.png)"; }
  logins_before=$(room_logins)
  xdotool mousemove --window "$window" $((297 + 32)) $((112 + 83)) click --repeat 2 --delay "$pause_ms" 1
  room=""
  for _ in $(seq 1 $((100 * patience))); do
    room=$(window_of_size 1024 736)
    [ -n "$room" ] && [ "$(room_logins)" -gt "$logins_before" ] && break
    sleep 0.1
  done
  [ -n "$room" ] || { "$shot" "$out/wm_room_failed.png"; fail "double-click $visit opened no room (screen: $out/wm_room_failed.png)"; }
  # Settled: the box gone, the room over the lobby and holding the keyboard, for a second on
  # end (a box the window manager brought back comes within moments).
  box=$(any_window_of_size 266 87)
  settled=0
  for _ in $(seq 1 $((50 * patience))); do
    if { [ -z "$box" ] || ! viewable "$box"; } && { ! viewable "$window" || above "$room" "$window"; } &&
       [ "$(xdotool getwindowfocus 2>/dev/null)" = "$room" ]; then
      settled=$((settled + 1))
      [ "$settled" -ge 10 ] && break
    else
      settled=0
    fi
    sleep 0.1
  done
  "$shot" "$out/wm_room_$visit.png" || fail "no screenshot of the room"
  box_shown=no
  [ -n "$box" ] && viewable "$box" && box_shown=yes
  lobby_over=no
  viewable "$window" && ! above "$room" "$window" && lobby_over=yes
  echo "e2e: double-click $visit (${pause_ms} ms apart): box on screen: $box_shown, lobby over the room: $lobby_over, keyboard in $(xdotool getwindowfocus 2>/dev/null) (room $room); screenshot $out/wm_room_$visit.png"
  [ "$box_shown" = no ] || fail "the \"entering the room\" box stayed on the screen (screen: $out/wm_room_$visit.png)"
  [ "$lobby_over" = no ] || fail "the lobby is stacked over the room (screen: $out/wm_room_$visit.png)"
  [ "$settled" -ge 10 ] || fail "the room did not keep the keyboard (focus $(xdotool getwindowfocus 2>/dev/null), room $room; screen: $out/wm_room_$visit.png)"
  alive "in room visit $visit"
  [ "$visit" = 1 ] && picker_follows_the_room

  # Leaving: the lobby comes back, under the popup still open.
  room_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
  # The program reads the pointer's arrival before the press (the button has no lit face).
  xdotool mousemove --window "$room" $((room_width - 53 + 23)) 10 click 1
  for _ in $(seq 1 $((50 * patience))); do
    viewable "$window" && ! viewable "$room" 2>/dev/null && break
    sleep 0.1
  done
  viewable "$window" || { "$shot" "$out/wm_leave_failed.png"; fail "leaving the room did not bring the lobby back (screen: $out/wm_leave_failed.png)"; }
  if viewable "$popup"; then
    for _ in $(seq 1 $((20 * patience))); do above "$popup" "$window" && break; sleep 0.1; done
    "$shot" "$out/wm_left_$visit.png" || fail "no screenshot of the lobby"
    echo "e2e: left the room; the popup over the lobby: $(above "$popup" "$window" && echo yes || echo no); screenshot $out/wm_left_$visit.png"
    above "$popup" "$window" || fail "the system message popup is behind the lobby after leaving the room (screen: $out/wm_left_$visit.png)"
  fi
  alive "after leaving room visit $visit"
done

# 4. The lobby maximised again by its button (it then covers the whole screen, which has no
# panel): the popup, closed and opened again from the broadcast icon, stays over the lobby
# when the lobby is clicked (the window manager keeps a full-screen window with the keyboard
# over everything, and takes an undecorated one of the screen's size for one unless it is told
# the window is maximised).
screen_width=$(xwininfo -root | sed -n 's/^ *Width: //p')
screen_height=$(xwininfo -root | sed -n 's/^ *Height: //p')
sleep 1  # a person's pace: longer than the double-click time after the last click on the lobby
click_maximise_until_width "$screen_width"
[ "$(geometry "$window" WIDTH)x$(geometry "$window" HEIGHT)" = "${screen_width}x$screen_height" ] ||
  fail "the maximise button did not make the lobby fill the screen ($(geometry "$window" WIDTH)x$(geometry "$window" HEIGHT))"
if viewable "$popup"; then
  xdotool mousemove --window "$popup" $((240 - 50 + 23)) 10 click 1
  for _ in $(seq 1 $((30 * patience))); do viewable "$popup" || break; sleep 0.1; done
  viewable "$popup" && fail "the popup's close button did not close it"
fi
xdotool mousemove --window "$window" $((5 + 8)) $((screen_height - 19 + 7)) click 1
popup=$(wait_for_window_of_size 240 160 $((50 * patience))) ||
  { "$shot" "$out/wm_popup_failed.png"; fail "the broadcast icon of the maximised lobby did not open the popup (screen: $out/wm_popup_failed.png)"; }
shot_settled "$work/wm_popup_drawn.png" "$popup" || fail "the popup was not drawn (picture: $work/wm_popup_drawn.png)"
# A click on the lobby's caption row gives it the keyboard (and does not drag a maximised lobby).
xdotool mousemove --window "$window" 400 10 click 1
# The window manager restacks as the keyboard comes: it has once it names the lobby active.
for _ in $(seq 1 $((20 * patience))); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && wm_active_is "$window" &&
    above "$popup" "$window" && break
  sleep 0.1
done
"$shot" "$out/wm_popup_maximized.png" || fail "no screenshot of the popup over the maximised lobby"
lobby_state=$(xprop -id "$window" _NET_WM_STATE)
echo "e2e: the maximised lobby ($lobby_state, keyboard in $(xdotool getwindowfocus 2>/dev/null), lobby $window); the popup over it: $(above "$popup" "$window" && echo yes || echo no); screenshot $out/wm_popup_maximized.png"
above "$popup" "$window" || fail "the system message popup is behind the maximised lobby (screen: $out/wm_popup_maximized.png)"
echo "$lobby_state" | grep -q _NET_WM_STATE_MAXIMIZED_VERT ||
  fail "the lobby filling the screen is not maximised for the window manager ($lobby_state)"
alive "after the maximised lobby"

# 5. With the popup open, the lobby restored and maximised again by its button, then by a
# double-click on its caption: after each change, and after a click on the lobby (which keeps
# the keyboard there), the popup is still open and over the lobby.
resize_lobby() {
  if [ "$1" = button ]; then
    xdotool mousemove --window "$window" $(($(geometry "$window" WIDTH) - 92 + 20)) 10 click 1
  else
    xdotool mousemove --window "$window" 400 10 click --repeat 2 --delay 80 1
  fi
  for _ in $(seq 1 $((50 * patience))); do
    [ "$(geometry "$window" WIDTH)" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the lobby's $1 did not make it $2 wide (it is $(geometry "$window" WIDTH))"
}
step=0
for change in "button 800" "button $screen_width" "caption 800" "caption $screen_width"; do
  set -- $change
  step=$((step + 1))
  sleep 1  # a person's pace: longer than the double-click time after the last click
  resize_lobby "$1" "$2"
  # The window manager restacks as the lobby changes: it has once it holds the lobby maximised
  # or not as its new width says.
  wm_maximised_is "$window" "$([ "$2" = "$screen_width" ] && echo yes || echo no)" ||
    fail "the window manager did not take the lobby made $2 wide as $([ "$2" = "$screen_width" ] || echo "not ")maximised ($(xprop -id "$window" _NET_WM_STATE))"
  xdotool mousemove --window "$window" 600 300 click 1
  for _ in $(seq 1 $((20 * patience))); do above "$popup" "$window" && break; sleep 0.1; done
  "$shot" "$out/wm_popup_resize_$step.png" || fail "no screenshot of the popup"
  echo "e2e: the lobby made $2 wide by its $1 with the popup open; popup open: $(viewable "$popup" && echo yes || echo no), over the lobby: $(above "$popup" "$window" && echo yes || echo no); screenshot $out/wm_popup_resize_$step.png"
  viewable "$popup" || fail "the popup closed when the lobby was made $2 wide"
  above "$popup" "$window" ||
    fail "the popup went under the lobby made $2 wide by its $1 (screen: $out/wm_popup_resize_$step.png)"
done
# The broadcast icon with the popup open: it stays open and over the lobby.
xdotool mousemove --window "$window" $((5 + 8)) $((screen_height - 19 + 7)) click 1
# The program reads its input in order: once the lobby's minimise button (40 x 16 at right -
# 132, 2) lights under the pointer that moved there after the click, the click was answered.
lobby_width=$(geometry "$window" WIDTH)
point_until_lit "$window" $((lobby_width - 132 + 20)) 10 $((lobby_width - 132)) 2 40 16 ||
  fail "the lobby's minimise button did not light under the pointer"
viewable "$popup" && above "$popup" "$window" ||
  { "$shot" "$out/wm_popup_icon.png"; fail "the broadcast icon left the open popup closed or under the lobby (screen: $out/wm_popup_icon.png)"; }
alive "after the lobby's changes of size"

# 6. 切换用户 with the popup open: the login dialog comes back and the last user's popup goes
# with the lobby.
main_width=$(geometry "$window" WIDTH)
back_to_login_through_exit_dialog "$out/wm_switch_failed.png"
for _ in $(seq 1 $((30 * patience))); do viewable "$popup" || break; sleep 0.1; done
"$shot" "$out/wm_switch_user.png" || fail "no screenshot of the login dialog"
echo "e2e: 切换用户 with the popup open: popup still on the screen: $(viewable "$popup" && echo yes || echo no); screenshot $out/wm_switch_user.png"
viewable "$popup" && fail "the last user's system message popup stayed beside the login dialog (screen: $out/wm_switch_user.png)"
alive "after 切换用户"
exit 0
