#!/usr/bin/env bash
# The site's resource pack holds a hostile face: a GIF just under 1 MiB of 69,900 frames of
# 1 x 1, with one byte after its first frame that the picture library passes over and reads on
# through every frame after it. In a real X server (Xvfb) under a window manager, against the
# test site, with input through the X server, a 注册用户 in a room opens the emoticon picker,
# hovers that face (its preview shows) and chooses it (it goes into the input and is sent):
# the window thread answers each at once. Measured: from the pointer's move to the first
# screenshot showing the hovered face, and from the click on it to the line with it at the site
# (each a bound from above: a screenshot or a look at the site's log takes milliseconds). The
# bound asserted (3 s) is one a build decoding every frame on the window thread misses by far.
# Screenshots go to this test's build folder. Everything it started is stopped by process id.
#
#   hostile_face_e2e.sh <Plinovo> <sitesim> <x11_screenshot> <site data folder> <output folder>
#
# Exit 77 (skipped) when Xvfb or openbox is missing or Xvfb cannot start.
set -uo pipefail
. "$(dirname "$0")/x_desktop.sh"

plinovo_built=$1 sitesim=$2 shot=$3 site_data=$4 out=$5
patience=${PLINOVO_E2E_PATIENCE:-6}
bound_ms=${PLINOVO_E2E_FACE_BOUND_MS:-3000}
mkdir -p "$out"
work=$(mktemp -d "$out/face.XXXXXX")
xvfb_pid="" wm_pid="" site_pid="" client_pid="" watcher=""

stop() { end_e2e_run $? "$watcher" "$client_pid" "$site_pid" "$wm_pid" "$xvfb_pid"; }
trap stop EXIT
fail() { echo "e2e: $*" >&2; exit 1; }

skip_without Xvfb openbox
need_tools xdotool xprop xwininfo

# The client unpacks a pack into its series folder (beside the program's folder) when it may
# write there. The other tests read the build's series folder, so the client runs here from a
# folder of its own: the program itself (linked, so that it finds its folder here), links to the
# build's data beside it, and a series folder whose skin is linked and whose pack folders (the
# ones an install replaces) are copies.
build_app=$(dirname "$plinovo_built")
series_name=$(sed -n 's/.*<SiteSeries name="\([^"]*\)".*/\1/p' "$build_app/config.xml" | head -1)
[ -n "$series_name" ] && [ -d "$build_app/../$series_name" ] || fail "no series folder beside $build_app"
mkdir -p "$work/prog/app" "$work/prog/$series_name"
ln "$plinovo_built" "$work/prog/app/Plinovo" 2>/dev/null || cp "$plinovo_built" "$work/prog/app/Plinovo"
for entry in "$build_app"/*; do
  [ "$(basename "$entry")" = Plinovo ] || ln -s "$(realpath "$entry")" "$work/prog/app/"
done
for entry in "$build_app/../$series_name"/*; do
  case "$(basename "$entry" | tr '[:upper:]' '[:lower:]')" in
    face | gift) cp -r "$entry" "$work/prog/$series_name/" ;;
    *) ln -s "$(realpath "$entry")" "$work/prog/$series_name/" ;;
  esac
done
plinovo=$work/prog/app/Plinovo

start_xvfb 241 290
start_openbox
searches_keep_to_the_client

geometry() { xdotool getwindowgeometry --shell "$1" | sed -n "s/^$2=//p"; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
alive() { kill -0 "$client_pid" 2>/dev/null || fail "the client ended $1: $(tail -n 30 "$work/client.log")"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
began=$(now_ms)
# Where the run's time goes, for a run that takes long.
step() { echo "e2e: $(( ($(now_ms) - began) / 1000 )) s: $*"; }
diff_px() { "$(dirname "$shot")/png_diff" "$@"; }

cat >"$work/scenario.json" <<EOF
{"resources": {"pack": "hostile-face"}}
EOF
start_e2e_site
start_e2e_client
read -r account password _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | head -1)
[ -n "$account" ] && [ -n "$password" ] || fail "the site file lists no demo account"

wait_for_main_and_login
click_maximise_until_width 800
log_in_through_x "$window" "$login" "$account" "$password"
wait_for_accepted_login "$work/exchange.jsonl" $((150 * patience)) ||
  { "$shot" "$out/face_login_failed.png"; fail "the site saw no login (screen: $out/face_login_failed.png)"; }
step "logged in"

# The pack arrives after the login, is unpacked into a staging folder beside the series' folders
# and swapped in; the face counts as installed once it is in the series' face folder.
installed=""
for _ in $(seq 1 $((100 * patience))); do
  installed=$(find "$work/prog/$series_name" -mindepth 2 -maxdepth 2 -ipath '*/face/frames.gif' \
    2>/dev/null | head -1)
  [ -n "$installed" ] && break
  sleep 0.1
done
[ -n "$installed" ] || fail "the site's pack with the hostile face was not installed ($(grep -c res.zip "$work/exchange.jsonl") pack requests)"
step "the hostile face installed: $installed ($(stat -c %s "$installed") bytes)"
# The lobby reads the new catalogue on the install's message, and says so in its log.
for _ in $(seq 1 $((50 * patience))); do
  grep -q '^lobby: the resource package was installed' "$work/client.log" && break
  sleep 0.1
done
grep -q '^lobby: the resource package was installed' "$work/client.log" ||
  fail "the lobby did not read the installed pack's faces: $(tail -n 30 "$work/client.log")"

# The room ("欢乐大厅": the lobby's page view 297, 112 into the main window, the link 32, 83 in).
room_logins() { grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":261' | grep -c '"result":0,'; }
xdotool mousemove --window "$window" $((297 + 32)) $((112 + 83)) click 1
room=""
for _ in $(seq 1 $((100 * patience))); do
  room=$(window_of_size 1024 736)
  [ -n "$room" ] && [ "$(room_logins)" -gt 0 ] && break
  sleep 0.1
done
[ -n "$room" ] || { "$shot" "$out/face_room_failed.png"; fail "no room opened (screen: $out/face_room_failed.png)"; }
step "in the room"
# The room's first pictures: its tool bar (3 + 236 in, 3 + 94 + 24 above its bottom, 24 high),
# where the emoticon button is, is drawn whole.
shot_settled "$work/room_bar.png" "$room" $((3 + 236)) $(($(geometry "$room" HEIGHT) - 3 - 94 - 24)) 500 24 ||
  { "$shot" "$out/face_room_failed.png"; fail "the room's tool bar was not drawn (screen: $out/face_room_failed.png)"; }
alive "in the room"

# The emoticon picker (335 x 235) by its button on the room's tool bar (180 into the bar, the
# bar 3 + 236 in, 3 + 94 + 24 above the room's bottom). It opens on the pack's only group,
# whose first face (the cell at 2, 25 in the picker, 30 square) is the hostile one.
room_height=$(geometry "$room" HEIGHT)
# The room takes the keyboard first (the site's system message popup comes after the login and
# may hold it); a press lost to a window still settling is made again, as a person would.
picker=""
for press in 1 2 3; do
  xdotool windowactivate "$room" 2>/dev/null
  for _ in $(seq 1 $((20 * patience))); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$room" ] && break
    sleep 0.1
  done
  # The button lights under the pointer before it takes a press.
  face_x=$((3 + 236 + 180 + 10)) face_y=$((room_height - 3 - 94 - 24 + 2 + 10))
  point_until_lit "$room" "$face_x" "$face_y" $((face_x - 10)) $((face_y - 10)) 20 20 ||
    fail "the emoticon button did not light under the pointer"
  xdotool click 1
  picker=$(wait_for_window_of_size 335 235 $((30 * patience))) && break
  xdotool mousemove --window "$room" 600 300
  sleep 1  # a person's pace: longer than the double-click time before the next press
done
[ -n "$picker" ] || { "$shot" "$out/face_picker_failed.png"; fail "the emoticon button opened no picker (screen: $out/face_picker_failed.png)"; }
step "the picker opened (press $press)"
# A picture of a window the server does not show (hidden, or covered by another window) comes
# back black, as if the window were never drawn: a failure says which it was, with the screen.
if ! shot_settled "$out/face_picker.png" "$picker" 2 25 330 30; then
  "$shot" "$out/face_picker_screen.png"
  viewable "$picker" ||
    fail "the picker was hidden again after it showed (screen: $out/face_picker_screen.png)"
  fail "the picker's page was not drawn (picture: $out/face_picker.png, screen: $out/face_picker_screen.png)"
fi

step "the picker drawn"

# Hover: the pointer onto the first face; answered when the picker's picture changes (the
# face framed and its preview drawn). One watcher looks at the picker each time the X server
# reports drawing into it, and is started before the move (a screenshot program started per
# look would count its own start, seconds on a busy machine).
"$(dirname "$shot")/x11_wait_change" "$picker" "$out/face_picker.png" 0 0 335 235 \
  $((5000 * patience)) "$out/face_hovered.png" >"$work/hover.out" 2>&1 &
watcher=$!
for _ in $(seq 1 $((50 * patience))); do
  grep -q '^ready' "$work/hover.out" 2>/dev/null && break
  kill -0 "$watcher" 2>/dev/null || break
  sleep 0.1
done
grep -q '^ready' "$work/hover.out" || { kill "$watcher" 2>/dev/null; fail "the picker watcher did not start: $(cat "$work/hover.out")"; }
start=$(now_ms)
xdotool mousemove --window "$picker" 17 40
wait "$watcher"
seen=$(sed -n 's/^changed //p' "$work/hover.out")
[ -n "$seen" ] || fail "hovering the face changed nothing in the picker (picture: $out/face_hovered.png)"
hover_ms=$((seen - start))
# The preview's box drawn whole, for a person to look at: the picker's picture once it stops
# changing.
shot_settled "$out/face_hovered.png" "$picker" 0 0 335 235 ||
  "$shot" "$out/face_hovered.png" "$picker" || fail "no screenshot of the picker"
preview=$(diff_px "$out/face_picker.png" "$out/face_hovered.png" 242 25 90 90)
alive "after the hover"

# Choose: a click on the face puts it into the room's input; a click into the input strip (3 +
# 236 in, 94 above the room's bottom) and Return send the line. The input events queue behind
# the choice on the window thread, so the line reaches the site once the thread has answered
# all three: the time from the click on the face to the line at the site is the answer's bound.
# (The site writes a record's keys in order: one look, one process.)
chat_lines() { grep -c '"dir":"in".*"type":272[,}]' "$work/exchange.jsonl" 2>/dev/null; }
lines_before=$(chat_lines)
start=$(now_ms)
xdotool click 1
xdotool mousemove --window "$room" $((3 + 236 + 300)) $((room_height - 3 - 94 + 40)) click 1
xdotool key Return
choose_ms=""
for _ in $(seq 1 $((500 * patience))); do
  if [ "$(chat_lines)" -gt "$lines_before" ]; then
    choose_ms=$(($(now_ms) - start))
    break
  fi
  sleep 0.01
done
sent=$(grep '"dir":"in"' "$work/exchange.jsonl" | grep '"type":272' | tail -n 1)
shot_settled "$out/face_chosen.png" "$room" 239 70 500 300 ||
  "$shot" "$out/face_chosen.png" "$room" || fail "no screenshot of the room"
[ -n "$choose_ms" ] || fail "the line with the chosen face never reached the site (screen: $out/face_chosen.png)"
alive "after choosing the face"

echo "e2e: the hostile face hovered: the picker answered in $hover_ms ms ($preview pixels of the preview box changed); screenshot $out/face_hovered.png"
echo "e2e: the hostile face chosen: the line with it reached the site $choose_ms ms after the click: $(printf '%s' "$sent" | head -c 300); screenshot $out/face_chosen.png"
[ "$hover_ms" -le "$bound_ms" ] || fail "the window thread answered the hover in $hover_ms ms (bound $bound_ms ms)"
[ "$choose_ms" -le "$bound_ms" ] || fail "the window thread answered the choice in $choose_ms ms (bound $bound_ms ms)"
[ "$preview" -gt 0 ] || fail "the hovered face shows no preview (picture: $out/face_hovered.png)"
exit 0
