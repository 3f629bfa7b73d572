#!/usr/bin/env bash
# What an idle logged-in client costs on a display, measured beside a minimal SDL2 program with
# one window idling for the same time. It starts Xvfb on a free display and the test site,
# starts the client with private user folders, logs in the site's first demo account through
# the X server, lets the lobby settle, then reads the client's CPU time (user + system, from
# /proc) over the measuring window; then it runs idle_sdl_window for the same time and reads
# its CPU time the same way. It prints both as shares of a core and their ratio (goal <= 2).
# For scale it then runs idle_x11_strip (beside idle_sdl_window), a bare X11 program that only
# shows a strip scrolling at the lobby's broadcast strip's pace, and prints the client's share
# against it too; and it measures the client once more against a copy of the site whose pages
# hold still (every marquee made a plain block), which is what the client costs when nothing
# on the screen moves. Everything it started is stopped by process id when it ends.
#
#   idle_bench.sh <Plinovo> <sitesim> <idle_sdl_window> <site data folder> [seconds]
set -uo pipefail
. "$(dirname "$0")/../../tests/e2e/x_desktop.sh"

plinovo=$1 sitesim=$2 yardstick=$3 site_data=$4 seconds=${5:-10}
work=$(mktemp -d)
xvfb_pid="" site_pid="" client_pid="" other_pid=""
strip_pid=""
stop_pid() {
  local pid=$1
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
}
stop() {
  for pid in "$strip_pid" "$other_pid" "$client_pid" "$site_pid" "$xvfb_pid"; do stop_pid "$pid"; done
  rm -rf "$work"
}
trap stop EXIT
fail() { echo "idle bench: $*" >&2; exit 1; }

display=""
for n in $(seq 141 190); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
done
[ -n "$display" ] || fail "Xvfb could not start"
export DISPLAY=$display

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# CPU share of a core used by process $1 over $seconds.
measure() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$seconds"
  after=$(cpu_ticks "$1")
  echo "$before $after" | awk -v t="$ticks" -v s="$seconds" '{ printf "%.4f", ($2 - $1) / t / s }'
}

# Starts the test site from site data folder $1 and the client, logs in, lets the lobby settle
# and sets share to the client's share of a core; both are stopped again.
share=""
idle_client_share() {
  local data=$1 run
  run=$(mktemp -d -p "$work")
  # The site offers no resource pack: the client would unpack it into the build's program folder.
  echo '{"resources":{"pack":"none"}}' >"$run/scenario.json"
  "$sitesim" --site "$data/site.xml" --files "$data/files" --no-bots \
    --scenario "$run/scenario.json" --state "$run/site.state" --log "$run/exchange.jsonl" 2>"$run/sitesim.err" &
  site_pid=$!
  state_value() { sed -n "s/^$1=//p" "$run/site.state" 2>/dev/null; }
  for _ in $(seq 1 100); do [ "$(state_value ready)" = 1 ] && break; sleep 0.1; done
  [ "$(state_value ready)" = 1 ] || fail "the test site did not get ready"

  for d in documents appdata temp config runtime; do mkdir -p "$run/$d"; done
  PLINOVO_SITE_QUERY_HOSTS=$(state_value host) PLINOVO_SITE_QUERY_PORT=$(state_value site_query_port) \
  PLINOVO_DOCUMENTS_DIR="$run/documents" PLINOVO_APPDATA_DIR="$run/appdata" \
  PLINOVO_TEMP_DIR="$run/temp" PLINOVO_CONFIG_DIR="$run/config" PLINOVO_RUNTIME_DIR="$run/runtime" \
    "$plinovo" >"$run/client.log" 2>&1 &
  client_pid=$!
  local window login="" account password
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Plinovo" 2>/dev/null | head -1)
  [ -n "$window" ] || fail "no main window appeared"
  # The login dialog is the visible 404 x 330 window.
  for _ in $(seq 1 100); do
    login=$(window_of_size 404 330)
    [ -n "$login" ] && break
    sleep 0.1
  done
  [ -n "$login" ] || fail "no login dialog appeared"
  read -r account password _ < <("$sitesim" --site "$data/site.xml" --demo-accounts | head -1)
  log_in_through_x "$window" "$login" "$account" "$password"
  wait_for_accepted_login "$run/exchange.jsonl" 300 || fail "the site saw no login"
  # The lobby's pages arrive and the pointer leaves the windows alone.
  xdotool mousemove 1270 790
  sleep 8
  kill -0 "$client_pid" 2>/dev/null || fail "the client ended: $(cat "$run/client.log")"
  share=$(measure "$client_pid")
  stop_pid "$client_pid"
  stop_pid "$site_pid"
  client_pid="" site_pid=""
}

idle_client_share "$site_data"
client_share=$share

"$yardstick" $((seconds + 4)) &
other_pid=$!
sleep 2
other_share=$(measure "$other_pid")

echo "idle: client $client_share of a core, minimal SDL2 window $other_share of a core over ${seconds} s"
awk -v c="$client_share" -v o="$other_share" 'BEGIN {
  floor = 1 / 1000  # a core share under 0.1 % reads as 0.1 %, so the ratio stays finite
  if (o < floor) o = floor
  if (c < floor) c = floor
  printf "idle: ratio client / minimal SDL2 = %.2f (goal <= 2)\n", c / o
}'

strip=$(dirname "$yardstick")/idle_x11_strip
if [ -x "$strip" ]; then
  "$strip" $((seconds + 4)) &
  strip_pid=$!
  sleep 2
  strip_share=$(measure "$strip_pid")
  awk -v c="$client_share" -v s="$strip_share" 'BEGIN {
    floor = 1 / 1000
    if (s < floor) s = floor
    if (c < floor) c = floor
    printf "idle, for scale: a bare X11 program scrolling a strip at the same pace %.4f of a core; client / it = %.2f\n", s, c / s
  }'
fi

# The same client and site, with the site's pages holding still.
still="$work/still-site"
cp -r "$site_data" "$still"
for page in "$still"/files/*.htm; do
  [ -e "$page" ] && sed -i 's|<marquee[^>]*>|<div>|g; s|</marquee>|</div>|g' "$page"
done
idle_client_share "$still"
awk -v c="$share" -v o="$other_share" 'BEGIN {
  floor = 1 / 1000
  if (o < floor) o = floor
  if (c < floor) c = floor
  printf "idle, for scale: the client with the site'"'"'s pages holding still %.4f of a core; / minimal SDL2 = %.2f\n", c, c / o
}'
