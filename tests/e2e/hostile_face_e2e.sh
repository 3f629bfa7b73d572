#!/usr/bin/env bash
# The site's resource pack holds hostile faces: a GIF just under 1 MiB of 69,900 frames of 1 x 1,
# with one byte after its first frame that the picture library passes over and reads on through
# every frame after it, and a 16 x 16 PNG with a hundred-odd compressed text chunks before its
# pixels, each inflating to 8 MB. In a real X server (Xvfb) under a window manager, against the
# test site, with input through the X server, a 注册用户 in a room opens the emoticon picker,
# hovers each (its preview shows) and chooses it (it goes into the input and is sent): the
# window thread answers each within a bound of its own CPU time (taken from the kernel's count
# for that thread), and twenty moves over one face cost no more. Then a stop signal (SIGTERM)
# sent while the thread answers the hover of a face it never read ends the program through its
# own close, within the same bound of the thread's CPU. Screenshots go to this test's build
# folder. Everything it started is stopped by process id.
#
#   hostile_face_e2e.sh <Plinovo> <sitesim> <x11_screenshot> <site data folder> <output folder>
#
# Exit 77 (skipped) when Xvfb or openbox is missing or Xvfb cannot start.
set -uo pipefail
. "$(dirname "$0")/x_desktop.sh"

plinovo_built=$1 sitesim=$2 shot=$3 site_data=$4 out=$5
patience=${PLINOVO_E2E_PATIENCE:-6}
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

# The client's window thread is its main thread: its CPU time so far in milliseconds, as the
# kernel's scheduler counts it (from the stat file's ticks where that count is not kept). What
# the thread did is asserted, not how long it took: on a loaded machine a wall time says more
# about the machine than about the program.
window_cpu_ms() {
  local task=/proc/$client_pid/task/$client_pid
  if [ -r "$task/schedstat" ]; then
    awk '{ print int($1 / 1000000) }' "$task/schedstat" 2>/dev/null
  else
    awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "$task/stat" 2>/dev/null
  fi
}
# The most window-thread CPU an answer to a hover or a choice may take: a frame's decode and a
# paint, with room for the sanitizers' cost; a build that decodes the PNG face's text chunks
# (more than a second) or decodes a face again on every move misses it by far. And the most
# from a hover to the program's end after a stop signal: a second.
cpu_bound_ms=${PLINOVO_E2E_FACE_CPU_MS:-250}
stop_bound_ms=${PLINOVO_E2E_STOP_CPU_MS:-1000}
# The room works on its own meanwhile (its timers, the performers' video): its window thread's
# CPU per second of the clock is read while the picker stands still (its screenshots settling),
# and what that pace gives over a judged span is taken from the span's CPU, so that a busy
# machine stretching a span does not charge the room's own work to the face. Per mille.
idle_permille=0
measure_idle_pace() {
  local cpu=$1 began_ms=$2 span
  span=$(($(now_ms) - began_ms))
  [ "$span" -gt 0 ] && idle_permille=$(( ($(window_cpu_ms) - cpu) * 1000 / span ))
}
# The CPU $1 spent over the $2 ms since a span began, less the room's own pace over them.
beyond_idle() { echo $(( $1 - idle_permille * $2 / 1000 )); }

# The emoticon picker (335 x 235) by its button on the room's tool bar (180 into the bar, the
# bar 3 + 236 in, 3 + 94 + 24 above the room's bottom). It opens on the pack's only group, whose
# faces (cells of 30 square from 2, 25 in the picker) are the hostile GIF, the hostile PNG, a
# small GIF and the hostile PNG again under another name. Sets $picker.
room_height=$(geometry "$room" HEIGHT)
open_picker() {
  picker=""
  # The room takes the keyboard first (the site's system message popup comes after the login
  # and may hold it); a press lost to a window still settling is made again, as a person would.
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
  # The pointer above the faces: no face framed, no preview, nothing that moves.
  xdotool mousemove --window "$picker" 160 10
  # A picture of a window the server does not show (hidden, or covered by another window) comes
  # back black, as if the window were never drawn: a failure says which it was, with the screen.
  local idle_cpu idle_began
  idle_cpu=$(window_cpu_ms) idle_began=$(now_ms)
  if ! shot_settled "$out/face_picker.png" "$picker" 0 0 335 235; then
    "$shot" "$out/face_picker_screen.png"
    viewable "$picker" ||
      fail "the picker was hidden again after it showed (screen: $out/face_picker_screen.png)"
    fail "the picker's page was not drawn (picture: $out/face_picker.png, screen: $out/face_picker_screen.png)"
  fi
  measure_idle_pace "$idle_cpu" "$idle_began"
  echo "e2e: the room's own pace while the picker stands still: $idle_permille ms of the window thread's CPU a second"
}

# Starts a watcher of the picker against its picture $1: it looks each time the X server reports
# drawing into the picker, and is started before what it times (a screenshot program started
# per look would count its own start, seconds on a busy machine). Sets $watcher. A watcher that
# ended before it said it watches is started once more, its status logged.
watch_picker() {
  local attempt status
  for attempt in 1 2; do
    "$(dirname "$shot")/x11_wait_change" "$picker" "$1" 0 0 335 235 $((5000 * patience)) \
      "$2" >"$work/hover.out" 2>&1 &
    watcher=$!
    for _ in $(seq 1 $((50 * patience))); do
      grep -q '^ready' "$work/hover.out" 2>/dev/null && return 0
      kill -0 "$watcher" 2>/dev/null || break
      sleep 0.1
    done
    grep -q '^ready' "$work/hover.out" && return 0
    kill "$watcher" 2>/dev/null
    wait "$watcher"
    status=$?
    echo "e2e: the picker watcher ended before it watched (status $status): $(cat "$work/hover.out")"
  done
  fail "the picker watcher did not start"
}

# Hovers face $1 (its cell in the first row); $2 names the screenshots. The hover is answered
# when the picker's picture changes (the face framed and its preview drawn); sets $hover_cpu
# (the window thread's CPU from the move to that change, beyond the room's own pace) and
# $preview (pixels of the preview box that changed).
hover_face() {
  local column=$1 name=$2 cpu began
  watch_picker "$out/face_picker.png" "$out/face_${name}_hovered.png"
  cpu=$(window_cpu_ms) began=$(now_ms)
  xdotool mousemove --window "$picker" $((2 + 30 * column + 15)) 40
  wait "$watcher"
  hover_cpu=$(beyond_idle $(($(window_cpu_ms) - cpu)) $(($(now_ms) - began)))
  watcher=""
  grep -q '^changed' "$work/hover.out" ||
    fail "hovering the $name face changed nothing in the picker (picture: $out/face_${name}_hovered.png)"
  # The preview's box drawn whole, for a person to look at: the picker's picture once it stops
  # changing.
  shot_settled "$out/face_${name}_hovered.png" "$picker" 0 0 335 235 ||
    "$shot" "$out/face_${name}_hovered.png" "$picker" || fail "no screenshot of the picker"
  preview=$(diff_px "$out/face_picker.png" "$out/face_${name}_hovered.png" 242 25 90 90)
  alive "after hovering the $name face"
  echo "e2e: the $name face hovered: the window thread answered in $hover_cpu ms of its CPU beyond the room's own pace ($preview pixels of the preview box changed); screenshot $out/face_${name}_hovered.png"
  [ "$hover_cpu" -le "$cpu_bound_ms" ] ||
    fail "the window thread took $hover_cpu ms of CPU to answer the hover of the $name face (bound $cpu_bound_ms ms)"
  [ "$preview" -gt 0 ] || fail "the hovered $name face shows no preview (picture: $out/face_${name}_hovered.png)"
}

# Chooses the hovered face: a click on it puts it into the room's input and closes the picker,
# which a person sees go before going on; then a click into the input strip (3 + 236 in, 94
# above the room's bottom) and Return send the line. The input events queue behind the choice
# on the window thread, so the line reaches the site once the thread has answered them all.
# Asserts the window thread's CPU from the click to the line at the site, beyond the room's own
# pace.
# (The site writes a record's keys in order: one look, one process.)
chat_lines() { grep -c '"dir":"in".*"type":272[,}]' "$work/exchange.jsonl" 2>/dev/null; }
choose_face() {
  local name=$1 lines_before cpu began choose_cpu="" sent
  lines_before=$(chat_lines)
  cpu=$(window_cpu_ms) began=$(now_ms)
  xdotool click 1
  for _ in $(seq 1 $((100 * patience))); do viewable "$picker" || break; sleep 0.1; done
  viewable "$picker" && { "$shot" "$out/face_${name}_chosen.png"; fail "the click on the $name face left the picker open (screen: $out/face_${name}_chosen.png)"; }
  xdotool mousemove --window "$room" $((3 + 236 + 300)) $((room_height - 3 - 94 + 40)) click 1
  xdotool key Return
  for _ in $(seq 1 $((500 * patience))); do
    if [ "$(chat_lines)" -gt "$lines_before" ]; then
      choose_cpu=$(beyond_idle $(($(window_cpu_ms) - cpu)) $(($(now_ms) - began)))
      break
    fi
    sleep 0.01
  done
  sent=$(grep '"dir":"in"' "$work/exchange.jsonl" | grep '"type":272' | tail -n 1)
  shot_settled "$out/face_${name}_chosen.png" "$room" 239 70 500 300 ||
    "$shot" "$out/face_${name}_chosen.png" "$room" || fail "no screenshot of the room"
  [ -n "$choose_cpu" ] || fail "the line with the chosen $name face never reached the site (screen: $out/face_${name}_chosen.png)"
  alive "after choosing the $name face"
  echo "e2e: the $name face chosen: the line with it reached the site after $choose_cpu ms of the window thread's CPU beyond the room's own pace: $(printf '%s' "$sent" | head -c 300); screenshot $out/face_${name}_chosen.png"
  [ "$choose_cpu" -le "$cpu_bound_ms" ] ||
    fail "the window thread took $choose_cpu ms of CPU to answer the choice of the $name face (bound $cpu_bound_ms ms)"
}

# The GIF whose decoder would read on through 69,900 frames: hovered and chosen.
open_picker
step "the picker drawn"
hover_face 0 gif
choose_face gif

# The PNG with a hundred-odd text chunks that inflate to 8 MB each: hovered, then the pointer
# rests on it, moving a little as a hand does. What the moves cost is judged against the same
# moves above the faces, taken in turn in one run: each round is twenty moves and one change of
# the picker that ends it (the pointer leaving the face; in the reference, coming onto it), so
# what the room does meanwhile (its timers, its drawing, more of it the longer a busy machine
# stretches a round) is in both.
open_picker
hover_face 1 png
# Twenty moves around ($1, $2), then one to ($3, $4); the picker, as in picture $5 before, has
# changed by then. Sets $round_cpu: the window thread's CPU for it all.
moves_round() {
  local x=$1 y=$2 cpu i
  watch_picker "$5" "$work/face_round.png"
  cpu=$(window_cpu_ms)
  for i in $(seq 1 20); do
    xdotool mousemove --window "$picker" $((x + i % 7 - 3)) $((y + i % 5 - 2))
  done
  # The last move is answered after the others, the input being taken in order.
  xdotool mousemove --window "$picker" "$3" "$4"
  wait "$watcher"
  watcher=""
  round_cpu=$(($(window_cpu_ms) - cpu))
  grep -q '^changed' "$work/hover.out" || fail "the picker did not answer the round's last move"
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
face_x=$((2 + 30 + 15)) face_y=40
subject=() reference=()
for round in 1 2 3; do
  moves_round "$face_x" "$face_y" 160 10 "$out/face_png_hovered.png"
  subject+=("$round_cpu")
  shot_settled "$out/face_picker.png" "$picker" 0 0 335 235 || fail "no screenshot of the picker"
  moves_round 160 10 "$face_x" "$face_y" "$out/face_picker.png"
  reference+=("$round_cpu")
  shot_settled "$out/face_png_hovered.png" "$picker" 0 0 335 235 || fail "no screenshot of the picker"
done
resting_cpu=$(( $(median "${subject[@]}") - $(median "${reference[@]}") ))
echo "e2e: twenty moves over the PNG face: ${subject[*]} ms of the window thread's CPU; the same above the faces: ${reference[*]} ms; the difference of the medians $resting_cpu ms (load $(cut -d' ' -f1-3 /proc/loadavg))"
[ "$resting_cpu" -le "$cpu_bound_ms" ] ||
  fail "twenty moves over the PNG face took $resting_cpu ms more of the window thread's CPU than the same moves above the faces (bound $cpu_bound_ms ms)"
choose_face png

# A stop signal while the window thread answers the hover of a face it never read before (the
# same PNG under another name) ends the program as its exit does: the thread gets to the
# close within a second of its CPU, and the program ends by itself, not by the signal.
open_picker
cpu=$(window_cpu_ms)
xdotool mousemove --window "$picker" $((2 + 30 * 3 + 15)) 40
# The signal once the thread has begun on the move (or at once, on a thread too quick to see).
for _ in $(seq 1 200); do
  [ "$(window_cpu_ms)" -gt "$cpu" ] && break
done
kill -TERM "$client_pid"
signalled=$(now_ms)
# The thread's CPU is read until the process has ended (a process that ended and was not
# waited for yet shows as a zombie); the wait for that is bounded generously.
ended() { ! kill -0 "$client_pid" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$client_pid/stat" 2>/dev/null)" = Z ]; }
# What the loop saw is kept: the process's state read again after it ended may not say so
# (its threads still being torn down).
stop_cpu=0 gone=""
for _ in $(seq 1 $((1000 * patience))); do
  ended && { gone=1; break; }
  now_cpu=$(window_cpu_ms)
  [ -n "$now_cpu" ] && stop_cpu=$((now_cpu - cpu))
  sleep 0.01
done
[ -n "$gone" ] || fail "the client did not end after the stop signal (window thread: $stop_cpu ms of CPU since the hover): $(tail -n 20 "$work/client.log")"
# The thread's CPU up to its last message, as the program logs it: what follows (the workers
# joined, the libraries' and the sanitizers' own work at the exit) is not the windows' answer.
loop_end_cpu=$(sed -n "s/^app: the message loop ended after \([0-9]*\) ms of the window thread's CPU$/\1/p" "$work/client.log" | tail -1)
[ -n "$loop_end_cpu" ] && stop_cpu=$((loop_end_cpu - cpu))
ended_ms=$(($(now_ms) - signalled))
wait "$client_pid"
status=$?
client_pid=""
# The wall time is printed for a person (it says as much about the machine's load); the thread's
# CPU is asserted.
echo "e2e: a stop signal during a hover: the client ended with status $status; its message loop ended after $stop_cpu ms of the window thread's CPU from the hover (seen ended $ended_ms ms after the signal)"
[ "$status" -lt 128 ] || fail "the client was ended by the signal itself (status $status), not by its own close"
grep -q '^app: stop signal 15' "$work/client.log" || fail "the client did not log the stop: $(tail -n 20 "$work/client.log")"
[ "$stop_cpu" -le "$stop_bound_ms" ] ||
  fail "the window thread took $stop_cpu ms of CPU from the hover to the end of its message loop after the stop signal (bound $stop_bound_ms ms)"
exit 0
