#!/usr/bin/env bash
# The program from its start to its end under a given window manager (or none), in a real X
# server (Xvfb) against the test site, with input through the X server:
# - the login dialog has the keyboard when it first shows, before anything is clicked;
# - a typed login brings the lobby;
# - under a window manager the lobby maximised, minimised with its button and brought back as
#   from the manager's task list is maximised still, and the system message popup stays where
#   it was meanwhile;
# - with the system message popup shown, the directory's password room asks for its password
#   in a dialog that has the keyboard; the room opens over the popup, which hides none of its
#   buttons, and has the keyboard with no click: a line typed goes to its chat;
# - the lobby brought back, another room's link asks whether to leave the room; 取消 brings the
#   room back in front with the keyboard, and the popup still hides none of its buttons;
# - the room's 修改 shows the options dialog with the room, which stays in front of the
#   minimised lobby;
# - the options dialog closed by 取消, by the window manager's close and by Escape after a click
#   into its 昵称 box, the emoticon picker and the gift panel's 赠予 list closed by Escape each
#   leave the keyboard in the room's chat: a line typed with no click reaches the site, shows
#   nothing again and sends no profile;
# - the window manager's close (Alt+F4; without a window manager the WM_DELETE_WINDOW message
#   one sends) leaves the room and brings the lobby back;
# - the lobby menu's 换名登录 brings the login dialog back, again with the keyboard, and a
#   second account logs in;
# - the window manager's close of the main window asks what its close button asks (the 320 x
#   160 exit dialog), and the dialog's 退出程序 ends the program with its exit code, 18.
# Screenshots go to this test's build folder, named after the window manager. Everything it
# started is stopped by process id when it ends.
#
#   wm_walk_e2e.sh <openbox|fluxbox|icewm|xfwm4|none> <Plinovo> <sitesim> <x11_screenshot>
#                  <site data folder> <output folder>
#
# Exit 77 (skipped) when Xvfb or the window manager is missing or Xvfb cannot start.
set -uo pipefail
. "$(dirname "$0")/x_desktop.sh"

wm=$1 plinovo=$2 sitesim=$3 shot=$4 site_data=$5 out=$6
patience=${PLINOVO_E2E_PATIENCE:-6}
mkdir -p "$out"
work=$(mktemp -d "$out/walk-$wm.XXXXXX")
xvfb_pid="" wm_pid="" site_pid="" client_pid=""

stop() { end_e2e_run $? "$client_pid" "$site_pid" "$wm_pid" "$xvfb_pid"; }
trap stop EXIT
fail() { echo "e2e ($wm): $*" >&2; exit 1; }
say() { echo "e2e ($wm): $*"; }

skip_without Xvfb
[ "$wm" = none ] || skip_without "$wm"
[ "$wm" = xfwm4 ] && skip_without dbus-run-session
need_tools xdotool xprop xwininfo
start_xvfb 291 340
if [ "$wm" != none ]; then
  start_window_manager "$wm"
  searches_keep_to_the_client
fi

cat >"$work/scenario.json" <<EOF
{"resources": {"pack": "none"}}
EOF
start_e2e_site
start_e2e_client
alive() { kill -0 "$client_pid" 2>/dev/null || fail "the client ended $1: $(tail -n 30 "$work/client.log")"; }
png() { echo "$out/wm_${wm}_$1.png"; }
read -r account password _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | head -1)
read -r account2 password2 _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | sed -n 2p)
[ -n "$account" ] && [ -n "$account2" ] || fail "the site file lists no two demo accounts"
lobby_pages() { grep '"dir":"http"' "$work/exchange.jsonl" 2>/dev/null | grep '"path":"/lobby.aspx"' | grep -c '"status":200'; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
# The program's window handle of X window $1, as its trace names it.
hwnd_of() { sed -n "s/^present: \(0x[0-9a-f]*\) is sdl window [0-9]*, x window $(printf '0x%x' "$1")\$/\1/p" "$work/client.log" | tail -n 1; }
# How many times the program took step $2 (restore, minimize, ...) for X window $1.
steps_of() { grep -c "^present [0-9]*: $2 $(hwnd_of "$1") " "$work/client.log"; }
# The top-level windows from the top down (as the server lists them): the window manager's
# frames with what they hold, or the client's windows themselves without one.
stacking() {
  local top
  for top in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    echo "$top"
    [ "$wm" = none ] || xwininfo -tree -id "$top" 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'
  done
}
# Whether the shown window $1 is in front of window $2, which may be hidden or minimised.
in_front_of() {
  viewable "$2" || return 0
  local s a b
  s=$(stacking)
  a=$(echo "$s" | grep -n -x "$(printf '0x%x' "$1")" | cut -d: -f1 | head -n 1)
  b=$(echo "$s" | grep -n -x "$(printf '0x%x' "$2")" | cut -d: -f1 | head -n 1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}

# The window manager's close of window $1: Alt+F4 once the window manager made it the active
# window, or the message it would send when there is none.
close_through_the_desktop() {
  if [ "$wm" = none ]; then
    "$(dirname "$shot")/x11_close_request" "$1" || fail "no close request went to window $1"
    return
  fi
  xdotool windowactivate "$1" 2>/dev/null
  wait_program_focus "$1" || fail "window $1 did not take the keyboard before Alt+F4"
  xdotool key alt+F4
}
# Types account $1 and password $2 into the login dialog $login (its boxes at 150, 162 and 190,
# 194, emptied first) and presses Return.
type_login() {
  local box
  for box in "150 162 $1" "190 194 $2"; do
    read -r x y text <<<"$box"
    xdotool mousemove --window "$login" "$x" "$y" click 1
    xdotool key End
    for _ in $(seq 1 24); do xdotool key BackSpace; done
    xdotool type --delay 30 "$text"
  done
  xdotool key Return
}
# Logs in as $1 with password $2 through the login dialog $login, failing with a screenshot
# named after step $3 when the site accepts no such login; then waits for the room directory
# page the login brings, false when it was not fetched.
log_in_and_wait_for_the_directory() {
  local pages_before
  pages_before=$(lobby_pages)
  type_login "$1" "$2"
  wait_for_accepted_login "$work/exchange.jsonl" $((150 * patience)) "$1" ||
    { "$shot" "$(png "$3_failed")"; fail "the site saw no login of $1 (screen: $(png "$3_failed"))"; }
  for _ in $(seq 1 $((100 * patience))); do [ "$(lobby_pages)" -gt "$pages_before" ] && break; sleep 0.1; done
  [ "$(lobby_pages)" -gt "$pages_before" ]
}

# 1. Start: the main window and its login dialog, which has the keyboard unasked.
wait_for_main_and_login
"$shot" "$(png start)" || fail "no screenshot at the start"
wait_program_focus "$login" ||
  fail "the login dialog did not get the keyboard when it showed (focus on $(xdotool getwindowfocus); screen: $(png start))"
alive "at the start"
say "started; the login dialog has the keyboard; screenshot $(png start)"

# 2. The first login.
log_in_and_wait_for_the_directory "$account" "$password" login ||
  fail "the login brought no room directory"
shot_settled "$work/lobby.png" "$window" 297 112 480 170 ||
  { "$shot" "$(png lobby_failed)"; fail "the room directory was not drawn (screen: $(png lobby_failed))"; }
"$shot" "$(png lobby)" || fail "no screenshot of the lobby"
say "logged in as $account; screenshot $(png lobby)"

# 2b. Under a window manager: the lobby at its normal size, maximised (its button, 40 x 16 at
# right - 92, 2), minimised (its button at right - 132, 2) and brought back as a person does
# from the manager's task list comes back maximised, and the program keeps it so. The system
# message popup (240 x 160) the login brought stays where it was, the lobby minimised and
# brought back: it is placed by the shown main window only.
if [ "$wm" != none ]; then
  popup=$(wait_for_window_of_size 240 160 $((50 * patience))) ||
    { "$shot" "$(png popup_failed)"; fail "no system message popup after the login (screen: $(png popup_failed))"; }
  popup_at() { xdotool getwindowgeometry --shell "$popup" | sed -n 's/^\(X\|Y\)=//p' | paste -sd,; }
  screen_width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
  if [ "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')" = "$screen_width" ]; then
    click_maximise_until_width 800 ||
      { "$shot" "$(png maximise_failed)"; fail "the maximise button did not give the lobby its normal size (screen: $(png maximise_failed))"; }
  fi
  click_maximise_until_width "$screen_width" ||
    { "$shot" "$(png maximise_failed)"; fail "the maximise button did not maximise the lobby (screen: $(png maximise_failed))"; }
  maximised_height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
  restores=$(steps_of "$window" restore)
  popup_before=$(popup_at)
  xdotool mousemove --window "$window" $((screen_width - 132 + 20)) 10 click 1
  for _ in $(seq 1 $((50 * patience))); do viewable "$window" || break; sleep 0.1; done
  viewable "$window" && { "$shot" "$(png minimise_failed)"; fail "the minimise button left the lobby on the screen (screen: $(png minimise_failed))"; }
  # A popup that follows the minimise moves as the lobby goes: watched for a while.
  for _ in $(seq 1 $((10 * patience))); do [ "$(popup_at)" = "$popup_before" ] || break; sleep 0.1; done
  popup_minimised=$(popup_at)
  "$shot" "$(png minimised)" || fail "no screenshot of the minimised lobby"
  [ "$popup_minimised" = "$popup_before" ] ||
    fail "the system message popup went from $popup_before to $popup_minimised as the lobby was minimised (screen: $(png minimised))"
  xdotool windowactivate "$window" 2>/dev/null
  for _ in $(seq 1 $((100 * patience))); do [ "$(steps_of "$window" restore)" -gt "$restores" ] && break; sleep 0.1; done
  [ "$(steps_of "$window" restore)" -gt "$restores" ] ||
    { "$shot" "$(png restore_failed)"; fail "the program did not restore the lobby the window manager brought back (screen: $(png restore_failed))"; }
  wait_program_focus "$window" || fail "the restored lobby did not get the keyboard"
  shot_settled "$work/restored.png" "$window" 297 112 480 170 ||
    { "$shot" "$(png restore_failed)"; fail "the restored lobby was not drawn (screen: $(png restore_failed))"; }
  "$shot" "$(png restored)" || fail "no screenshot of the restored lobby"
  restored=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | paste -sd x)
  [ "$restored" = "${screen_width}x$maximised_height" ] ||
    fail "the lobby came back ${restored}, not maximised at ${screen_width}x$maximised_height (screen: $(png restored))"
  popup_restored=$(popup_at)
  [ "$popup_restored" = "$popup_before" ] ||
    fail "the system message popup went from $popup_before to $popup_restored with the lobby's restore (screen: $(png restored))"
  say "maximised, minimised and brought back: ${restored}; the popup stayed at $popup_before; screenshot $(png restored)"
fi

# 3. The password room, entered while the system message popup the login brought shows: the
# room directory's third link (32, 154 into the page view at 297, 112) is the password room. Its
# 288 x 168 password dialog has the keyboard and takes the password typed;
# the 1024 wide room opens over the popup and has the keyboard with no click: a chat line typed
# at once reaches the site. The popup, which only shows something, never takes the keyboard,
# and it hides none of the room's buttons.
room_logins() { grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":261' | grep -c '"result":0,'; }
chat_lines() { grep '"dir":"in"' "$work/exchange.jsonl" 2>/dev/null | grep -c '"type":272'; }
popup=$(wait_for_window_of_size 240 160 $((50 * patience))) ||
  { "$shot" "$(png popup_failed)"; fail "no system message popup after the login (screen: $(png popup_failed))"; }
logins_before=$(room_logins)
xdotool mousemove --window "$window" $((297 + 32)) $((112 + 154)) click 1
password_dialog=$(wait_for_window_of_size 288 168 $((50 * patience))) ||
  { "$shot" "$(png password_failed)"; fail "the password room's link showed no password dialog (screen: $(png password_failed))"; }
wait_program_focus "$password_dialog" ||
  { "$shot" "$(png password_failed)"; fail "the password dialog did not get the keyboard (focus on $(xdotool getwindowfocus); screen: $(png password_failed))"; }
shot_settled "$work/password.png" "$password_dialog" ||
  { "$shot" "$(png password_failed)"; fail "the password dialog was not drawn (screen: $(png password_failed))"; }
"$shot" "$(png password)" || fail "no screenshot of the password dialog"
xdotool type --delay 30 room88
xdotool key Return
for _ in $(seq 1 $((150 * patience))); do [ "$(room_logins)" -gt "$logins_before" ] && break; sleep 0.1; done
[ "$(room_logins)" -gt "$logins_before" ] ||
  { "$shot" "$(png room_failed)"; fail "the typed password brought no room login (screen: $(png room_failed))"; }
room=$(wait_for_room_window) ||
  { "$shot" "$(png room_failed)"; fail "no room window showed (screen: $(png room_failed))"; }
room_tool_bar_settled "$room" ||
  { "$shot" "$(png room_failed)"; fail "the room's tool bar was not drawn (screen: $(png room_failed))"; }
"$shot" "$(png room)" || fail "no screenshot of the room"
viewable "$popup" || fail "the system message popup went as the room opened (screen: $(png room))"
wait_program_focus "$room" ||
  fail "the room did not get the keyboard with the system message popup shown (focus on $(xdotool getwindowfocus); screen: $(png room))"
# The room's buttons: the gift panel's row (254 from the room view's right, 29 from its bottom,
# 27 high; the view 5 in from the window's sides and bottom) and the tool bar above the input.
popup_clear_of_the_room_buttons() {  # <screenshot name>
  local popup_x popup_y room_x room_y buttons_top
  read -r popup_x popup_y < <(xdotool getwindowgeometry --shell "$popup" | sed -n 's/^\(X\|Y\)=//p' | paste -sd' ')
  read -r room_x room_y < <(xdotool getwindowgeometry --shell "$room" | sed -n 's/^\(X\|Y\)=//p' | paste -sd' ')
  room_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
  room_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
  buttons_top=$((room_y + room_height - 5 - 29 - 94))
  if viewable "$popup" && [ $((popup_x + 240)) -gt "$room_x" ] && [ "$popup_x" -lt $((room_x + room_width)) ] &&
     [ $((popup_y + 160)) -gt "$buttons_top" ] && [ "$popup_y" -lt $((room_y + room_height)) ]; then
    fail "the system message popup at $popup_x,$popup_y covers the room's buttons below $buttons_top (screen: $(png "$1"))"
  fi
}
popup_clear_of_the_room_buttons room
lines_before=$(chat_lines)
xdotool type --delay 30 "hi room"
xdotool key Return
for _ in $(seq 1 $((50 * patience))); do [ "$(chat_lines)" -gt "$lines_before" ] && break; sleep 0.1; done
[ "$(chat_lines)" -gt "$lines_before" ] ||
  { "$shot" "$(png chat_failed)"; fail "the line typed into the room never reached the site (focus on $(xdotool getwindowfocus); screen: $(png chat_failed))"; }
alive "in the room"
say "password room $room entered with the popup shown; it has the keyboard and took a typed line; screenshot $(png room)"

# 3a. The close-room question, asked from the lobby: the lobby brought back (from the window
# manager's task list, or without one by a click on it, which restores it), the
# directory's first room link (32, 83) asks whether to leave the room (a 280 x 165 box); its 取消 (70 x 22 at 150,
# 130) keeps the room, which comes back in front with the keyboard.
if [ "$wm" = none ]; then
  xdotool windowraise "$window"
  xdotool mousemove --window "$window" 400 15 click 1
else
  xdotool windowactivate "$window" 2>/dev/null
fi
for _ in $(seq 1 $((50 * patience))); do viewable "$window" && in_front_of "$window" "$room" && break; sleep 0.1; done
wait_program_focus "$window" ||
  { "$shot" "$(png lobby_back_failed)"; fail "the lobby brought back did not get the keyboard (screen: $(png lobby_back_failed))"; }
xdotool mousemove --window "$window" $((297 + 32)) $((112 + 83)) click 1
question=$(wait_for_window_of_size 280 165 $((50 * patience))) ||
  { "$shot" "$(png question_failed)"; fail "another room's link asked nothing (screen: $(png question_failed))"; }
shot_settled "$work/question.png" "$question" ||
  { "$shot" "$(png question_failed)"; fail "the close-room question was not drawn (screen: $(png question_failed))"; }
"$shot" "$(png question)" || fail "no screenshot of the close-room question"
xdotool mousemove --window "$question" $((150 + 35)) $((130 + 11)) click 1
for _ in $(seq 1 $((50 * patience))); do viewable "$question" || break; sleep 0.1; done
viewable "$question" && fail "取消 did not close the close-room question"
wait_program_focus "$room" ||
  { "$shot" "$(png question_closed)"; fail "the room did not get the keyboard back after 取消 (focus on $(xdotool getwindowfocus); screen: $(png question_closed))"; }
in_front_of "$room" "$window" ||
  { "$shot" "$(png question_closed)"; fail "the room is not in front after 取消 (screen: $(png question_closed))"; }
room_tool_bar_settled "$room" ||
  { "$shot" "$(png question_closed)"; fail "the room was not drawn again after 取消 (screen: $(png question_closed))"; }
"$shot" "$(png question_closed)" || fail "no screenshot after the close-room question"
popup_clear_of_the_room_buttons question_closed
lines_before=$(chat_lines)
xdotool type --delay 30 "still here"
xdotool key Return
for _ in $(seq 1 $((50 * patience))); do [ "$(chat_lines)" -gt "$lines_before" ] && break; sleep 0.1; done
[ "$(chat_lines)" -gt "$lines_before" ] ||
  fail "the line typed into the room after 取消 never reached the site (screen: $(png question_closed))"
alive "after the close-room question"
say "取消 on the close-room question: the room is in front with the keyboard; screenshot $(png question_closed)"

# 3b. The room's 修改 (the gift panel's first button, 50 x 27 at 254, 29 from the room view's
# right and bottom; the view lies 5 in from the room window's sides and bottom) shows the
# 580 x 396 options dialog with the room: the room stays in front of the lobby, which the
# window manager keeps minimised. The dialog's 取消 (405, 365) closes it.
xdotool mousemove --window "$room" $((room_width - 5 - 254 + 25)) $((room_height - 5 - 29 + 13)) click 1
options=$(wait_for_window_of_size 580 396 $((50 * patience))) ||
  { "$shot" "$(png options_failed)"; fail "修改 in the room showed no options dialog (screen: $(png options_failed))"; }
wait_program_focus "$options" ||
  { "$shot" "$(png options_failed)"; fail "the options dialog did not get the keyboard (screen: $(png options_failed))"; }
# Drawn whole and with the keyboard: the desktop's answers to its showing were read by then.
shot_settled "$work/options.png" "$options" ||
  { "$shot" "$(png options_failed)"; fail "the options dialog was not drawn (screen: $(png options_failed))"; }
"$shot" "$(png options)" || fail "no screenshot of the options dialog"
in_front_of "$room" "$window" ||
  fail "修改 in the room brought the lobby in front of the room (screen: $(png options))"
in_front_of "$options" "$room" || fail "the options dialog is behind the room (screen: $(png options))"
say "修改 in the room: the options dialog shows with the room in front of the lobby; screenshot $(png options)"
xdotool mousemove --window "$options" $((405 + 35)) $((365 + 11)) click 1
for _ in $(seq 1 $((50 * patience))); do viewable "$options" || break; sleep 0.1; done
viewable "$options" && fail "取消 did not close the options dialog"
# The room it showed with has the keyboard again, and is still in front.
wait_program_focus "$room" ||
  { "$shot" "$(png options_closed)"; fail "the room did not get the keyboard back from the options dialog (focus on $(xdotool getwindowfocus); screen: $(png options_closed))"; }
room_tool_bar_settled "$room" ||
  { "$shot" "$(png options_closed)"; fail "the room was not drawn again after the options dialog (screen: $(png options_closed))"; }
"$shot" "$(png options_closed)" || fail "no screenshot after the options dialog"
in_front_of "$room" "$window" ||
  fail "closing the options dialog brought the lobby in front of the room (screen: $(png options_closed))"
alive "after the options dialog"

# 3c. Whatever of the room's own closed, the keyboard is back in the chat input and a line typed
# with no click reaches the site; no key typed there opens what was just closed, and nothing
# sends the user's profile (the lobby's type 24). Under test: the options dialog shown by 修改
# and closed by 取消, by the desktop's close, and by Escape after a click into its 昵称 box
# (with the 修改 button left holding the keyboard, the line's first space would show the dialog
# again and its Return would send the nickname with the line's words in it); the emoticon
# picker and the gift panel's 赠予 list closed by Escape.
profiles() { grep '"dir":"in"' "$work/exchange.jsonl" 2>/dev/null | grep -c '"type":24[,}]'; }
profiles_before=$(profiles)
# Types line $2 into the room with no click and waits until the site has it; step $1 names the
# screenshot, taken once the line shows in the room's chat.
typed_line_reaches_the_site() {
  local before
  wait_program_focus "$room" ||
    { "$shot" "$(png "$1_failed")"; fail "the room did not get the keyboard back after $1 (focus on $(xdotool getwindowfocus); screen: $(png "$1_failed"))"; }
  before=$(chat_lines)
  xdotool type --delay 30 "$2"
  xdotool key Return
  for _ in $(seq 1 $((50 * patience))); do [ "$(chat_lines)" -gt "$before" ] && break; sleep 0.1; done
  [ "$(chat_lines)" -gt "$before" ] ||
    { "$shot" "$(png "$1_failed")"; fail "the line typed after $1 never reached the site (focus on $(xdotool getwindowfocus); screen: $(png "$1_failed"))"; }
  [ -z "$(window_of_size 580 396)" ] ||
    { "$shot" "$(png "$1_failed")"; fail "the line typed after $1 showed the options dialog again (screen: $(png "$1_failed"))"; }
  [ "$(profiles)" = "$profiles_before" ] ||
    { "$shot" "$(png "$1_failed")"; fail "the line typed after $1 sent the user's profile (screen: $(png "$1_failed"))"; }
  room_tool_bar_settled "$room" && "$shot" "$(png "$1")" ||
    fail "no screenshot of the room after $1"
  alive "after $1"
  say "$1: the room has the keyboard and the line typed reached the site; screenshot $(png "$1")"
}
typed_line_reaches_the_site options_cancelled "after cancel"
# 修改 again: the options dialog, once it has the keyboard and is drawn.
options_by_the_modify_button() {
  xdotool mousemove --window "$room" $((room_width - 5 - 254 + 25)) $((room_height - 5 - 29 + 13)) click 1
  options=$(wait_for_window_of_size 580 396 $((50 * patience))) ||
    { "$shot" "$(png "$1_failed")"; fail "修改 in the room showed no options dialog (screen: $(png "$1_failed"))"; }
  wait_program_focus "$options" ||
    { "$shot" "$(png "$1_failed")"; fail "the options dialog did not get the keyboard (screen: $(png "$1_failed"))"; }
  shot_settled "$work/options.png" "$options" ||
    { "$shot" "$(png "$1_failed")"; fail "the options dialog was not drawn (screen: $(png "$1_failed"))"; }
}
options_gone() {
  for _ in $(seq 1 $((50 * patience))); do viewable "$options" || return 0; sleep 0.1; done
  "$shot" "$(png "$1_failed")"
  fail "$1 did not close the options dialog (screen: $(png "$1_failed"))"
}
options_by_the_modify_button options_closed_by_the_desktop
close_through_the_desktop "$options"
options_gone options_closed_by_the_desktop
typed_line_reaches_the_site options_closed_by_the_desktop "after close"
# The 昵称 box of the page 修改 shows: 145 x 20 at 20, 45 into the page, which lies at 130, 35.
options_by_the_modify_button options_escaped
xdotool mousemove --window "$options" $((130 + 20 + 60)) $((35 + 45 + 10)) click 1
shot_settled "$work/options_nick.png" "$options" && "$shot" "$(png options_nick)" "$options" ||
  fail "no screenshot of the options dialog with the keyboard in 昵称"
xdotool key Escape
options_gone options_escaped
typed_line_reaches_the_site options_escaped "hi there"
# The emoticon picker (335 x 235) by its button on the tool bar (180 into the bar, which lies
# 3 + 236 in and 3 + 94 + 24 above the room's bottom), lit under the pointer before the press.
face_x=$((3 + 236 + 180 + 10)) face_y=$((room_height - 3 - 94 - 24 + 2 + 10))
point_until_lit "$room" "$face_x" "$face_y" $((face_x - 10)) $((face_y - 10)) 20 20 ||
  fail "the emoticon button did not light under the pointer"
xdotool click 1
picker=$(wait_for_window_of_size 335 235 $((50 * patience))) ||
  { "$shot" "$(png picker_failed)"; fail "the emoticon button opened no picker (screen: $(png picker_failed))"; }
wait_program_focus "$picker" ||
  { "$shot" "$(png picker_failed)"; fail "the emoticon picker did not get the keyboard (screen: $(png picker_failed))"; }
xdotool key Escape
for _ in $(seq 1 $((50 * patience))); do viewable "$picker" || break; sleep 0.1; done
viewable "$picker" && { "$shot" "$(png picker_failed)"; fail "Escape did not close the emoticon picker (screen: $(png picker_failed))"; }
typed_line_reaches_the_site picker_escaped "after faces"
# The gift panel's 赠予 list (its box 83 wide at 38, 185 into the panel, which is 250 wide, 4 in
# from the room view's right and 395 above its bottom) opened by a click and closed by Escape.
list_before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort)
xdotool mousemove --window "$room" $((room_width - 5 - 4 - 250 + 38 + 40)) $((room_height - 5 - 395 + 185 + 9)) click 1
gift_list=""
for _ in $(seq 1 $((50 * patience))); do
  gift_list=$(comm -13 <(printf '%s\n' "$list_before") <(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort) | head -1)
  [ -n "$gift_list" ] && break
  sleep 0.1
done
[ -n "$gift_list" ] || { "$shot" "$(png gift_list_failed)"; fail "a click on the 赠予 box opened no list (screen: $(png gift_list_failed))"; }
"$shot" "$(png gift_list)" || fail "no screenshot of the 赠予 list"
xdotool key Escape
for _ in $(seq 1 $((50 * patience))); do viewable "$gift_list" || break; sleep 0.1; done
viewable "$gift_list" && { "$shot" "$(png gift_list_failed)"; fail "Escape did not close the 赠予 list (screen: $(png gift_list_failed))"; }
typed_line_reaches_the_site gift_list_escaped "after gifts"

# 4. The desktop's close of the room leaves it: the room goes and the main window shows again.
close_through_the_desktop "$room"
back=""
for _ in $(seq 1 $((100 * patience))); do
  visible=$(xdotool search --onlyvisible --name '.*' 2>/dev/null)
  if ! printf '%s\n' "$visible" | grep -qx "$room" && printf '%s\n' "$visible" | grep -qx "$window"; then
    back=1
    break
  fi
  sleep 0.1
done
"$shot" "$(png room_closed)" || fail "no screenshot after the room"
[ -n "$back" ] || fail "the desktop's close of the room did not bring the lobby back (screen: $(png room_closed))"
alive "after the room was closed"
say "the desktop's close left the room; screenshot $(png room_closed)"

# 5. 换名登录: the lobby menu's button (13 square, 71, 14 into the lobby, which sits 5, 31 into
# the main window) opens the menu, whose first row is the item. The login dialog comes back and
# must get the keyboard by itself.
menu_before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort)
xdotool mousemove --window "$window" $((5 + 71 + 6)) $((31 + 14 + 6)) click 1
menu=""
for _ in $(seq 1 $((50 * patience))); do
  menu=$(comm -13 <(printf '%s\n' "$menu_before") <(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort) | head -1)
  [ -n "$menu" ] && break
  sleep 0.1
done
[ -n "$menu" ] || { "$shot" "$(png menu_failed)"; fail "the lobby menu button opened no menu (screen: $(png menu_failed))"; }
xdotool mousemove --window "$menu" 30 10 click 1
login=$(wait_for_window_of_size 404 330 $((50 * patience))) ||
  { "$shot" "$(png relogin_failed)"; fail "换名登录 brought no login dialog (screen: $(png relogin_failed))"; }
"$shot" "$(png relogin)" || fail "no screenshot of the login dialog"
wait_program_focus "$login" ||
  fail "the login dialog shown by 换名登录 did not get the keyboard (focus on $(xdotool getwindowfocus); screen: $(png relogin))"
say "换名登录: the login dialog has the keyboard; screenshot $(png relogin)"
log_in_and_wait_for_the_directory "$account2" "$password2" relogin
shot_settled "$work/lobby2.png" "$window" 297 112 480 170 ||
  { "$shot" "$(png lobby2_failed)"; fail "the second user's lobby was not drawn (screen: $(png lobby2_failed))"; }
alive "after the second login"
say "logged in again as $account2"

# 6. The desktop's close of the main window asks (the exit dialog); 退出程序 (190, 50, 80 x 84)
# ends the program with 18.
close_through_the_desktop "$window"
exit_dialog=""
for _ in $(seq 1 $((50 * patience))); do
  exit_dialog=$(window_of_size 320 160)
  [ -n "$exit_dialog" ] && break
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$exit_dialog" ]; then
  "$shot" "$(png exit_failed)"
  kill -0 "$client_pid" 2>/dev/null || fail "the desktop's close of the main window ended the program without asking"
  fail "the desktop's close of the main window showed no exit dialog (screen: $(png exit_failed))"
fi
shot_settled "$(png exit_dialog)" "$exit_dialog" || fail "the exit dialog was not drawn (screen: $(png exit_dialog))"
say "the desktop's close asked; screenshot $(png exit_dialog)"
xdotool mousemove --window "$exit_dialog" $((190 + 40)) $((50 + 42)) click 1
for _ in $(seq 1 $((100 * patience))); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$client_pid" 2>/dev/null && fail "退出程序 did not end the program"
wait "$client_pid"
status=$?
client_pid=""
refused=$(grep -c '^present: the display refused' "$work/client.log")
say "the program ended with $status; requests the display refused: $refused"
[ "$status" = 18 ] || fail "the program ended with $status, not 18: $(tail -n 30 "$work/client.log")"
exit 0
