#!/usr/bin/env bash
# End to end in a real X server: starts Xvfb on a free display, the test site and the client
# pointed at it, waits for the main window, clicks its maximise button through the X server
# (the window must go from the work area to its normal size), and saves a screenshot into this
# test's build folder. Then it types the site's first demo account into the login dialog through
# the X server, logs in, waits until the site has accepted the login and saves a screenshot of
# the logged-in lobby and two of its scrolling broadcast strip a second apart; then it clicks the
# first zone of the lobby's zone panel and saves a screenshot of the zone's room directory page.
# It opens the options dialog from the avatar and the voice test wizard from the voice page,
# then changes the login through the exit dialog and logs in as the second demo account, which
# must bring the lobby back. Last it clicks the room directory's first room link, waits
# until the site has accepted the room's login and saves a screenshot of the room, then one of
# the video the site's scripted performers publish on two public mikes. Then it types a chat
# line into the room's input strip, waits until the line came back from the site and saves a
# screenshot of it in the chat view. Everything it started is stopped by process id when it
# ends.
#
#   main_window_e2e.sh <Plinovo> <sitesim> <x11_screenshot> <site data folder> <output folder>
#
# With PLINOVO_E2E_WM=openbox (or fluxbox, or icewm) the same run happens under that window
# manager (scripts/setup installs the three): it decides focus and stacking then, as a desktop
# does.
#
# Exit 77 (skipped) only when Xvfb is missing or cannot start.
set -uo pipefail
. "$(dirname "$0")/x_desktop.sh"

plinovo=$1 sitesim=$2 shot=$3 site_data=$4 out=$5
# Waits for a window or an answer poll every tenth of a second, at most 5 s times this (the
# steps use it too): a loaded machine with two cores can take that long to show a dialog.
patience=${PLINOVO_E2E_PATIENCE:-6}
# The main window's caption begins with the brand name (ASCII, so the match needs no locale).
caption="^Plinovo"
mkdir -p "$out"
work=$(mktemp -d "$out/run.XXXXXX")
xvfb_pid="" wm_pid="" site_pid="" client_pid=""
wm=${PLINOVO_E2E_WM:-}

# A failed run keeps its logs (the site's exchange log, the client's output) for a look;
# PLINOVO_E2E_KEEP=1 keeps them after a pass too.
stop() { end_e2e_run $? "$client_pid" "$site_pid" "$wm_pid" "$xvfb_pid"; }
trap stop EXIT
fail() { echo "e2e: $*" >&2; exit 1; }

skip_without Xvfb
need_tools xdotool
case "$wm" in
  "") ;;
  openbox | fluxbox | icewm) need_tools "$wm" xprop ;;
  *) fail "unknown window manager \"$wm\" in PLINOVO_E2E_WM (openbox, fluxbox, icewm or nothing)" ;;
esac

start_xvfb 91 140

# The window manager, when asked for; searches for windows (in this script and in the steps)
# keep to the client's windows then.
if [ -n "$wm" ]; then
  start_window_manager "$wm"
  searches_keep_to_the_client
  echo "e2e: under $wm (pid $wm_pid)"
fi

# The site offers no resource pack here: the client would unpack it into the build's program
# folder, which the other tests read. Two seconds after the room login it announces a big gift
# between the room's performers, whose page scrolls across the room's banner.
big_gift="name=bigavatar;srcuid=90101;realuid=90101;srcnick=大方;detuid=90102;detnick=她"
big_gift="$big_gift;avataridx=511;avatarnum=1;time=$(date +%s);text=祝好;"
cat >"$work/scenario.json" <<EOF
{"resources": {"pack": "none"},
 "pushes": [{"server": "room", "at": 2, "type": 296, "key": "mjor", "value": "$big_gift"}]}
EOF
start_e2e_site

# The client with private user folders, pointed at the test site. Its home folder, where file
# choosers open, holds one picture to upload.
mkdir -p "$work/home"
cp "$(dirname "$0")/fixtures/room_picture.png" "$work/home/"
start_e2e_client

window=$(timeout 30 xdotool search --sync --onlyvisible --name "$caption" 2>/dev/null | head -1)
[ -n "$window" ] || { cat "$work/client.log" >&2; fail "no main window appeared within 30 seconds"; }
geometry() { xdotool getwindowgeometry --shell "$window" | sed -n "s/^$1=//p"; }
# The window's first pictures are drawn: above its broadcast strip (its last 24 rows, which
# scroll), it stopped changing.
main_drawn() {
  shot_settled "$work/main_drawn.png" "$window" 0 0 "$(geometry WIDTH)" $(($(geometry HEIGHT) - 24)) ||
    fail "the main window was not drawn (picture: $work/main_drawn.png)"
}
main_drawn
width_before=$(geometry WIDTH)
click_maximise_until_width 800
width_after=$(geometry WIDTH)
main_drawn
"$shot" "$out/main_window.png" || fail "no screenshot"
echo "e2e: main window $window: width $width_before -> $width_after; screenshot $out/main_window.png"
[ "$width_after" = 800 ] || fail "the click on the maximise button did not restore the window to 800 wide"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended early: $(cat "$work/client.log")"

# The login dialog: the visible 404 x 330 window; its account box has the focus.
login=$(wait_for_window_of_size 404 330 $((100 * patience))) || fail "no login dialog appeared"
read -r account password _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | head -1)
[ -n "$account" ] && [ -n "$password" ] || fail "the site file lists no demo account"
# The click on the main window raised it over the dialog and made it the program's active
# window.
"$shot" "$work/before_login.png" "$window" || fail "no screenshot before the login"
log_in_through_x "$window" "$login" "$account" "$password"
if ! wait_for_accepted_login "$work/exchange.jsonl" $((150 * patience)); then
  "$shot" "$out/login_failed.png"
  tail -n 20 "$work/exchange.jsonl" >&2
  fail "the site saw no successful login of $account (screen: $out/login_failed.png)"
fi
# The lobby's pages: the room directory arrives and is drawn in the page view (297, 112 into
# the main window) in place of what it showed before the login.
lobby_pages() { grep '"dir":"http"' "$work/exchange.jsonl" 2>/dev/null | grep '"path":"/lobby.aspx"' | grep -c '"status":200'; }
for _ in $(seq 1 $((100 * patience))); do [ "$(lobby_pages)" -gt 0 ] && break; sleep 0.1; done
[ "$(lobby_pages)" -gt 0 ] || fail "the login brought no room directory page"
# The connection watch (every 5 s) reports the line: the status strip's network state (the text
# 80 in from the window's right, in its last 18 rows) no longer says "未连接", which is drawn in
# red (before the watch's first pass it may already show the word for a working line).
net_state_red() {
  local y
  for y in $(seq $(($(geometry HEIGHT) - 15)) 2 $(($(geometry HEIGHT) - 5))); do
    "$(dirname "$shot")/png_colours" "$1" "$y" $(($(geometry WIDTH) - 80)) $(($(geometry WIDTH) - 2)) 1 line
  done | tr ' ' '\n' | awk 'function hex(s,  i, v) {
        v = 0
        for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", toupper(substr(s, i, 1))) - 1
        return v
      }
      length($0) == 6 && hex(substr($0, 1, 2)) >= 150 && hex(substr($0, 3, 2)) <= 90 && hex(substr($0, 5, 2)) <= 90 { red++ }
      END { exit !(red > 0) }'
}
lobby_shown() {
  ! net_state_red "$1" && changed_and_settled_now "$1" "$work/before_login.png" 297 112 480 170
}
rm -f "$work/lobby_drawn.png.before.png"
shot_until "$work/lobby_drawn.png" "$window" lobby_shown "$work/lobby_drawn.png" ||
  { "$shot" "$out/lobby_failed.png"; fail "the room directory or the connected line was not drawn after the login (screen: $out/lobby_failed.png)"; }
"$shot" "$out/lobby_logged_in.png" || fail "no screenshot of the lobby"
echo "e2e: logged in as $account; screenshot $out/lobby_logged_in.png"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended after the login: $(cat "$work/client.log")"

# The broadcast strip (600 x 16 at 25, height - 20 of the main window) shows the site's page,
# whose <marquee> scrolls: two screenshots of the window a second apart differ inside the strip.
strip_top=$(( $(geometry HEIGHT) - 20 ))
"$shot" "$out/broadcast_1.png" "$window" || fail "no screenshot of the broadcast strip"
# A busy machine may draw the strip's next step late: the second picture is taken until the
# strip moved (bounded).
strip_changed() {
  strip_moved=$("$(dirname "$shot")/png_diff" "$out/broadcast_1.png" "$1" 25 "$strip_top" 600 16)
  [ "${strip_moved:-0}" -gt 20 ]
}
shot_until "$out/broadcast_2.png" "$window" strip_changed "$out/broadcast_2.png"
strip_moved=$("$(dirname "$shot")/png_diff" "$out/broadcast_1.png" "$out/broadcast_2.png" 25 "$strip_top" 600 16)
echo "e2e: broadcast strip: $strip_moved pixels changed; screenshots $out/broadcast_1.png, $out/broadcast_2.png"
[ "${strip_moved:-0}" -gt 20 ] || fail "the broadcast strip did not move (screens: $out/broadcast_1.png, $out/broadcast_2.png)"

# The first zone of the panel: the lobby sits 5, 31 into the main window, its zone panel 1, 81
# into the lobby, and the panel's rows (64 high) begin 55 down.
zone_pages() { grep '"dir":"http"' "$work/exchange.jsonl" 2>/dev/null | grep '"path":"/zone.aspx"' | grep -c '"status":200'; }
zones_before=$(zone_pages)
"$shot" "$work/before_zone.png" "$window" || fail "no screenshot before the zone click"
xdotool mousemove --window "$window" $((5 + 1 + 100)) $((31 + 81 + 55 + 32)) click 1
zone_shown=""
for _ in $(seq 1 $((100 * patience))); do
  [ "$(zone_pages)" -gt "$zones_before" ] && { zone_shown=1; break; }
  sleep 0.1
done
if [ -z "$zone_shown" ]; then
  "$shot" "$out/zone_failed.png"
  fail "a click on the first zone loaded no zone page (screen: $out/zone_failed.png)"
fi
shot_changed "$work/zone_drawn.png" "$window" "$work/before_zone.png" 297 112 480 170 ||
  { "$shot" "$out/zone_failed.png"; fail "the zone page was not drawn after it arrived (screen: $out/zone_failed.png)"; }
"$shot" "$out/lobby_zone.png" || fail "no screenshot of the zone page"
echo "e2e: zone page shown; screenshot $out/lobby_zone.png"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended after the zone click: $(cat "$work/client.log")"

# The options dialog: a click on the avatar (8, 6 into the lobby, 58 square) opens it, a
# visible 580 x 396 window.
xdotool mousemove --window "$window" $((5 + 8 + 29)) $((31 + 6 + 29)) click 1
options=""
for _ in $(seq 1 $((100 * patience))); do
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    if [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" = 580 ] &&
       [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^HEIGHT=//p')" = 396 ]; then
      options=$w
      break
    fi
  done
  [ -n "$options" ] && break
  sleep 0.1
done
if [ -z "$options" ]; then
  "$shot" "$out/options_failed.png"
  fail "a click on the avatar opened no options dialog (screen: $out/options_failed.png)"
fi
shot_settled "$work/options_drawn.png" "$options" ||
  fail "the options dialog was not drawn (picture: $work/options_drawn.png)"
"$shot" "$out/options.png" || fail "no screenshot of the options dialog"
echo "e2e: options dialog shown; screenshot $out/options.png"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended after opening the options: $(cat "$work/client.log")"

# The voice test wizard: the options list's fifth row ("语音设置", rows 24 high from 140 down,
# 10 in) shows the voice page (its area 130, 35 into the dialog); the page's wizard button
# (130, 282 into the page, 82 x 14) opens the 400 x 300 wizard.
# Keys go where a person's keyboard goes: to the window with the input focus, pressed and
# released in the X server. (Keys sent to a window with "key --window" arrive as events from
# another client when it lacks the focus; a release sent that way to a dialog the press closed
# leaves the key held in the server, which then repeats it into the next window.)
press_in() {
  local target=$1
  shift
  timeout 10 xdotool windowfocus --sync "$target" 2>/dev/null
  xdotool key "$@"
}
"$shot" "$work/before_voice_page.png" "$options" || fail "no screenshot of the options dialog"
xdotool mousemove --window "$options" 60 $((140 + 4 * 24 + 12)) click 1
shot_changed "$work/voice_page.png" "$options" "$work/before_voice_page.png" 130 120 440 40 ||
  fail "the voice row showed no voice page (picture: $work/voice_page.png)"
xdotool mousemove --window "$options" $((130 + 130 + 41)) $((35 + 282 + 7)) click 1
wizard=$(wait_for_window_of_size 400 300 $((50 * patience)))
if [ -z "$wizard" ]; then
  "$shot" "$out/media_wizard_failed.png"
  fail "the voice page's wizard button opened no wizard (screen: $out/media_wizard_failed.png)"
fi
shot_settled "$work/wizard_drawn.png" "$wizard" ||
  fail "the voice test wizard was not drawn (picture: $work/wizard_drawn.png)"
"$shot" "$out/media_wizard.png" || fail "no screenshot of the voice test wizard"
echo "e2e: voice test wizard shown; screenshot $out/media_wizard.png"
press_in "$wizard" Escape
for _ in $(seq 1 $((50 * patience))); do
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$wizard" || break
  sleep 0.1
done
# Further steps in the options dialog, one file each, run in name order in this shell (they
# see $options, $work, $out, $shot and fail); each leaves the dialog open.
for step in "$(dirname "$0")"/options_steps/*.sh; do
  [ -e "$step" ] || continue
  . "$step"
  kill -0 "$client_pid" 2>/dev/null || fail "the client ended after $(basename "$step"): $(cat "$work/client.log")"
done

# The room: an open options dialog is closed first (Escape); then a click on the zone page's
# first room link ("欢乐大厅", room 77): the page view sits 297, 112 into the main window; the
# link is the first cell of the table under the site's and the zone's headings. Entering the
# room hides the main window, so this is the last step.
if [ -n "${options:-}" ]; then
  press_in "$options" Escape
  for _ in $(seq 1 $((50 * patience))); do
    xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$options" || break
    sleep 0.1
  done
fi
# A second login under another name: the main window's close button asks what to do (the
# 320 x 160 exit dialog); its "切换用户" button (50, 50, 80 x 84) brings the login dialog back;
# the second demo account logs in. The login dialog must go and the main window show the
# lobby again.
read -r account2 password2 _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | sed -n 2p)
[ -n "$account2" ] || fail "the site file lists no second demo account"
main_width=$(geometry WIDTH)
# The main window takes input again only once the options dialog's modal loop has unwound,
# which a loaded machine can show later than the dialog's window going: a click that found it
# still disabled is lost, so a person would click again, and so does this step.
# The first user has the system message popup (240 x 160) open: the broadcast icon (16 x 14 at
# 5, height - 19 of the main window) opens it when it is not. It goes with the change of user.
# A click the main window still disabled by the options dialog lost is made again.
for _ in 1 2 3; do
  [ -n "$(window_of_size 240 160)" ] && break
  xdotool mousemove --window "$window" $((5 + 8)) $(($(geometry HEIGHT) - 19 + 7)) click 1
  for _ in $(seq 1 $((20 * patience))); do [ -n "$(window_of_size 240 160)" ] && break; sleep 0.1; done
done
[ -n "$(window_of_size 240 160)" ] || { "$shot" "$out/popup_failed.png"; fail "the broadcast icon opened no popup (screen: $out/popup_failed.png)"; }
back_to_login_through_exit_dialog "$out/relogin_failed.png"
for _ in $(seq 1 $((30 * patience))); do [ -z "$(window_of_size 240 160)" ] && break; sleep 0.1; done
"$shot" "$out/switch_user.png" || fail "no screenshot of the login dialog"
echo "e2e: 切换用户: the first user's popup on the screen: $([ -n "$(window_of_size 240 160)" ] && echo yes || echo no); screenshot $out/switch_user.png"
[ -z "$(window_of_size 240 160)" ] || fail "the first user's system message popup stayed beside the login dialog (screen: $out/switch_user.png)"
# The boxes hold the first account: emptied from their ends first.
xdotool mousemove --window "$login" 150 162 click 1
xdotool key End
for _ in $(seq 1 24); do xdotool key BackSpace; done
xdotool type --delay 30 "$account2"
xdotool mousemove --window "$login" 190 194 click 1
xdotool key End
for _ in $(seq 1 24); do xdotool key BackSpace; done
xdotool type --delay 30 "$password2"
lobby_pages_before=$(lobby_pages)
xdotool key Return
wait_for_accepted_login "$work/exchange.jsonl" $((150 * patience)) "$account2" ||
  { "$shot" "$out/relogin_failed.png"; fail "the site saw no login of $account2 (screen: $out/relogin_failed.png)"; }
lobby_back=""
for _ in $(seq 1 $((100 * patience))); do
  visible=$(xdotool search --onlyvisible --name '.*' 2>/dev/null)
  if printf '%s\n' "$visible" | grep -qx "$window" && ! printf '%s\n' "$visible" | grep -qx "$login"; then
    lobby_back=1
    break
  fi
  sleep 0.1
done
# The new user's room directory arrives and is drawn.
for _ in $(seq 1 $((100 * patience))); do [ "$(lobby_pages)" -gt "$lobby_pages_before" ] && break; sleep 0.1; done
[ "$(lobby_pages)" -gt "$lobby_pages_before" ] || fail "the second login brought no room directory page"
shot_settled "$work/lobby_second_drawn.png" "$window" 297 112 480 170 ||
  { "$shot" "$out/lobby_second_login.png"; fail "the second user's room directory was not drawn (screen: $out/lobby_second_login.png)"; }
"$shot" "$out/lobby_second_login.png" || fail "no screenshot of the second login"
[ -n "$lobby_back" ] || fail "after the second login the login dialog stayed or the main window stayed hidden (screen: $out/lobby_second_login.png)"
echo "e2e: logged in again as $account2; screenshot $out/lobby_second_login.png"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended after the second login: $(cat "$work/client.log")"
options=""

# The lobby page's bank and privilege links (the line under the room list: "银行中心" 303 and
# "特权" 355 pixels into the main window, 387 down) open the bank (350 x 186) and the privilege
# window (465 x 520); each names itself to the desktop as the lobby names it, and its close
# button (50 in from its right, 2 down, 47 x 16) closes it.
for page in "303 350 186 银行" "355 465 520 我的权限"; do
  read -r page_x page_w page_h page_title <<<"$page"
  xdotool windowraise "$window"
  xdotool mousemove --window "$window" $((page_x + 12)) $((387 + 6)) click 1
  page_window=$(wait_for_window_of_size "$page_w" "$page_h" $((50 * patience))) ||
    { "$shot" "$out/lobby_pages_failed.png"; fail "the \"$page_title\" link opened no ${page_w} x ${page_h} window (screen: $out/lobby_pages_failed.png)"; }
  shot_settled "$out/lobby_page_${page_w}.png" "$page_window" ||
    fail "the $page_title window was not drawn (picture: $out/lobby_page_${page_w}.png)"
  page_name=$(LC_ALL=C.UTF-8 xdotool getwindowname "$page_window" 2>/dev/null)
  echo "e2e: the $page_title link opened a window titled \"$page_name\"; screenshot $out/lobby_page_${page_w}.png"
  [ "$page_name" = "$page_title" ] || fail "the $page_title window is titled \"$page_name\""
  xdotool mousemove --window "$page_window" $((page_w - 50 + 23)) 10 click 1
  for _ in $(seq 1 $((30 * patience))); do
    xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$page_window" || break
    sleep 0.1
  done
done

room_logins() { grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":261' | grep -c '"result":0,'; }
xdotool mousemove --window "$window" $((297 + 32)) $((112 + 83)) click 1
room_entered=""
for _ in $(seq 1 $((150 * patience))); do
  [ "$(room_logins)" -gt 0 ] && { room_entered=1; break; }
  sleep 0.1
done
if [ -z "$room_entered" ]; then
  "$shot" "$out/room_failed.png"
  tail -n 20 "$work/exchange.jsonl" >&2
  fail "a click on the first room link brought no accepted room login (screen: $out/room_failed.png)"
fi
room=$(wait_for_room_window)
[ -n "$room" ] || { "$shot" "$out/room_failed.png"; fail "no room window appeared (screen: $out/room_failed.png)"; }
# The room's first pictures: its tool bar (3 + 236 in, 3 + 94 + 24 above its bottom, 24 high)
# is drawn whole.
room_tool_bar_settled "$room" ||
  { "$shot" "$out/room_failed.png"; fail "the room's tool bar was not drawn (screen: $out/room_failed.png)"; }
"$shot" "$out/room.png" || fail "no screenshot of the room"
echo "e2e: room entered, window $room; screenshot $out/room.png"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended in the room: $(cat "$work/client.log")"

# Video in the room: the site's scripted performers sit on the first two public mikes and
# publish a moving picture of colour bars through the media relay; the client draws them in the
# two upper mike slots (video areas 8..232 across, 67..235 and 266..434 down in the room window).
# A line across a slot showing video crosses several bars; a still background shows one or two
# colours.
colours="$(dirname "$shot")/png_colours"
video_slots=0
for _ in $(seq 1 $((50 * patience))); do
  "$shot" "$out/room_video.png" "$room" || fail "no screenshot of the room's video"
  video_slots=0
  for y in 150 350; do
    [ "$("$colours" "$out/room_video.png" "$y" 20 220 20)" -ge 4 ] && video_slots=$((video_slots + 1))
  done
  [ "$video_slots" = 2 ] && break
  sleep 0.2
done
echo "e2e: room video in $video_slots of 2 public mike slots; screenshot $out/room_video.png"
[ "$video_slots" = 2 ] || fail "the room shows no video in both public mike slots (screen: $out/room_video.png)"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended showing the room's video: $(cat "$work/client.log")"

# A chat line: a click into the room's input strip (the strip lies 236 pixels into the room
# window's client area and 94 above its bottom, the window's client starting 3 pixels in), a
# short line typed through the X server (short enough for any level) and Return. The
# line must reach the site and come back to this client as the room's chat notification; then
# it shows in the chat view.
chat_text="hi all"
room_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
"$shot" "$work/before_chat.png" "$room" || fail "no screenshot before the chat line"
# The click gives the input strip the keyboard before the keys that follow it in the server.
xdotool mousemove --window "$room" $((3 + 236 + 60)) $((room_height - 3 - 94 + 40)) click 1
xdotool type --delay 30 "$chat_text"
xdotool key Return
chat_sent() { grep '"dir":"in"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":272' | tail -n 1; }
sent_line=""
for _ in $(seq 1 $((50 * patience))); do
  sent_line=$(chat_sent)
  [ -n "$sent_line" ] && break
  sleep 0.1
done
if [ -z "$sent_line" ]; then
  "$shot" "$out/room_chat_failed.png" "$room"
  fail "the typed chat line never reached the site (screen: $out/room_chat_failed.png)"
fi
own_id=$(printf '%s' "$sent_line" | sed -n 's/.*"user_id":\([0-9]*\).*/\1/p')
chat_back=""
for _ in $(seq 1 $((50 * patience))); do
  if grep '"dir":"out"' "$work/exchange.jsonl" | grep '"type":272' | grep -q "\"from\":$own_id[,}]"; then
    chat_back=1
    break
  fi
  sleep 0.1
done
if [ -z "$chat_back" ]; then
  "$shot" "$out/room_chat_failed.png" "$room"
  fail "the chat line of user $own_id did not come back from the site (screen: $out/room_chat_failed.png)"
fi
# The chat queue shows the line and the view of the room's own lines (the lower part of its
# middle column, 470 to 610 down, where the copy step finds it) repaints: it differs from before
# the line was typed, drawn whole. (The upper view may change meanwhile: it shows its tool
# buttons while the pointer is over it.)
shot_changed "$out/room_chat.png" "$room" "$work/before_chat.png" 245 470 510 140 ||
  fail "the chat line that came back did not show (screen: $out/room_chat.png)"
echo "e2e: chat line \"$chat_text\" sent by user $own_id and shown; screenshot $out/room_chat.png"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended after the chat line: $(cat "$work/client.log")"

# For the steps in the room: the client's shown windows, sorted.
shown_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
# Waits for a shown window that was not in $1 and is at least $2 x $3 pixels (any size when not
# given: a menu; a dialog is bigger than the status popups that come and go); prints its id.
new_window() {
  local fresh size w h
  for _ in $(seq 1 $((50 * patience))); do
    for fresh in $(comm -13 <(printf '%s\n' "$1" | sort) <(shown_windows)); do
      size=$(xdotool getwindowgeometry --shell "$fresh" 2>/dev/null)
      w=$(printf '%s\n' "$size" | sed -n 's/^WIDTH=//p')
      h=$(printf '%s\n' "$size" | sed -n 's/^HEIGHT=//p')
      [ "${w:-0}" -ge "${2:-1}" ] && [ "${h:-0}" -ge "${3:-1}" ] && { echo "$fresh"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Opens the member menu as a person does, with a right click on row $1 (0 the first) of the
# room's member list: the list is 250 wide, 4 in from the room's right frame (5), its rows 20
# high from 65 + 1 + 25 down. Sets $menu_before (the windows shown before the click) and
# $member_menu (the menu's window); false when no menu opened.
open_member_menu() {
  local width
  width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
  xdotool windowraise "$room"
  xdotool windowfocus "$room"
  menu_before=$(shown_windows)
  # The program reads the pointer's arrival on the row before the press.
  xdotool mousemove --window "$room" $((width - 5 - 4 - 250 + 100)) $((65 + 1 + 25 + 20 * $1 + 10)) click 3
  member_menu=$(new_window "$menu_before")
}

# Double-clicks the third row of the room $room's members list, whose gift panel lies at $1, $2
# in the window (a performer: the list holds the two performers and the e2e's own user, who gets
# no gifts and sorts by his level, which puts him above or between them), and waits until the
# panel's recipient box (38, 185 into the panel, its field 20 high) names him, screenshots into
# $3; fails when it does not. The program reads the pointer's arrival before the presses.
name_gift_recipient() {
  local left=$1 top=$2 png=$3
  xdotool mousemove --window "$room" $((left + 100)) $((65 + 1 + 25 + 2 * 20 + 10))
  xdotool click --repeat 2 --delay 80 1
  shot_until "$png" "$room" recipient_named "$png" "$left" "$top" ||
    fail "the double click named no gift recipient (screen: $png)"
}
# Whether picture $1 shows a name in the recipient box of the gift panel at $2, $3.
recipient_named() {
  local y n most=0
  for y in $(seq $(($3 + 185 + 6)) 2 $(($3 + 185 + 14))); do
    n=$("$(dirname "$shot")/png_colours" "$1" "$y" $(($2 + 38 + 3)) $(($2 + 38 + 60)) 1)
    [ "${n:-0}" -gt "$most" ] && most=$n
  done
  [ "$most" -ge 3 ]
}

# Further steps in the room, one file each, run in name order in this shell (they see $room,
# $work, $out, $shot, fail, state_value and the helpers above).
for step in "$(dirname "$0")"/steps/*.sh; do
  [ -e "$step" ] || continue
  . "$step"
  kill -0 "$client_pid" 2>/dev/null || fail "the client ended after $(basename "$step"): $(cat "$work/client.log")"
done
exit 0
