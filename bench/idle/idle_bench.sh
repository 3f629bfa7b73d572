#!/usr/bin/env bash
# What an idle logged-in client costs on a display, side by side with its yardstick: a bare X11
# program (idle_x11_strip) that only shows a strip scrolling at the lobby's broadcast strip's
# pace, and a minimal SDL2 program with one window (idle_sdl_window). It starts Xvfb on a free
# display and the test site, starts the client with private user folders, logs in the site's
# first demo account through the X server and lets the lobby settle; the two yardsticks run at
# the same time. Then, in n windows of a few seconds each, it reads the scheduler's run time
# of every thread of each of the three (nanoseconds, /proc/<pid>/task/*/schedstat) at the
# window's start and end, the order of the reads alternating from window to window, and prints
# each one's CPU time per second, min/median/max over the windows, the client / strip ratio
# per window (goal <= 1.5) and the load average. The minimal SDL2 window costs next to nothing
# while idle, so no ratio is taken to it: its nanoseconds are printed as they are. It then does
# the same with a copy of the site whose pages hold still (every marquee made a plain block),
# which is what the client costs when nothing on the screen moves but the broadcast icon (goal:
# at most 1 ms of CPU time per second). Beside it runs a third yardstick, the same bare X11
# program showing a 16 x 14 picture that changes 2.5 times a second (the icon's pace): what
# waking for the icon alone costs on this machine, printed as it is; and, started once the still
# lobby runs, that program again with the client's shared libraries loaded into it (the list
# read from the running client): it draws the same picture as the bare one, so what it pays
# beyond that is what the client's address space alone costs each wake here. Everything it
# started is stopped by process id when it ends.
#
# All of it, the client's start and settling included, runs beside two busy loops per core that
# the bench starts (the load a figure must hold under; without them the figures follow whatever
# else the machine runs); --quiet leaves them out.
#
#   idle_bench.sh <Plinovo> <sitesim> <idle_sdl_window> <site data folder> [seconds a window]
#                 [windows, at least 5] [--quiet]
set -uo pipefail
. "$(dirname "$0")/../../tests/e2e/x_desktop.sh"

plinovo=$1 sitesim=$2 yardstick=$3 site_data=$4 seconds=${5:-4} windows=${6:-5} busy=1
[ "${7:-}" = --quiet ] && busy=0
[ "$windows" -ge 5 ] || windows=5
# Beside the busy loops the client's windows take longer to come.
[ "$busy" = 1 ] && patience=3
work=$(mktemp -d)
client_pid="" other_pid="" strip_pid="" icon_pid="" libs_icon_pid=""
. "$(dirname "$0")/../common/bench_desktop.sh"
stop() {
  for pid in "$libs_icon_pid" "$icon_pid" "$strip_pid" "$other_pid" "$client_pid"; do stop_pid "$pid"; done
  bench_stop_all
  rm -rf "$work"
}
trap stop EXIT
fail() { echo "idle bench: $*" >&2; exit 1; }

start_xvfb 141 190

# Run time in nanoseconds of every thread of process $1 (threads that ended are not counted:
# a window measures only threads that live through it).
sched_ns() {
  local total=0 ns
  for f in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$f" 2>/dev/null && total=$((total + ns))
  done
  echo "$total"
}
now_ns() { date +%s%N; }
libs_icon_ns() { if [ -n "$libs_icon_pid" ]; then sched_ns "$libs_icon_pid"; else echo 0; fi; }

# Starts the icon-paced bare program with every shared library the client has mapped (the
# dynamic loader and the character-set converters left out) loaded into it, as libs_icon_pid.
start_libs_icon() {
  local libs
  libs=$(awk '$6 ~ /\.so/ && $6 !~ /ld-linux|\/gconv\// { print $6 }' "/proc/$client_pid/maps" |
    sort -u | paste -sd:)
  [ -n "$libs" ] || fail "no shared libraries in the client's map"
  LD_PRELOAD="$libs" "$strip" "$((seconds * windows + 60))" 400 16 14 &
  libs_icon_pid=$!
  sleep 2
  kill -0 "$libs_icon_pid" 2>/dev/null || fail "the bare program with the client's libraries ended"
}

# n windows side by side: the client, the strip, the SDL window, the icon-paced strip and (when
# it runs) the icon-paced strip with the client's libraries read at each window's start and end
# (the order of the reads alternating); prints their CPU time per second.
side_by_side() {
  local label=$1 goal=$2 w c0 s0 q0 i0 l0 c1 s1 q1 i1 l1 t0 t1 out="$work/$1.windows"
  : >"$out"
  for pid in "$client_pid" "$strip_pid" "$other_pid" "$icon_pid" $libs_icon_pid; do
    kill -0 "$pid" 2>/dev/null || fail "a program to measure ended before its windows (pid $pid)"
  done
  for w in $(seq 1 "$windows"); do
    if [ $((w % 2)) = 1 ]; then
      t0=$(now_ns); c0=$(sched_ns "$client_pid"); s0=$(sched_ns "$strip_pid"); q0=$(sched_ns "$other_pid")
      i0=$(sched_ns "$icon_pid"); l0=$(libs_icon_ns)
    else
      t0=$(now_ns); l0=$(libs_icon_ns); i0=$(sched_ns "$icon_pid"); q0=$(sched_ns "$other_pid"); s0=$(sched_ns "$strip_pid")
      c0=$(sched_ns "$client_pid")
    fi
    sleep "$seconds"
    if [ $((w % 2)) = 1 ]; then
      c1=$(sched_ns "$client_pid"); s1=$(sched_ns "$strip_pid"); q1=$(sched_ns "$other_pid")
      i1=$(sched_ns "$icon_pid"); l1=$(libs_icon_ns); t1=$(now_ns)
    else
      l1=$(libs_icon_ns); i1=$(sched_ns "$icon_pid"); q1=$(sched_ns "$other_pid"); s1=$(sched_ns "$strip_pid")
      c1=$(sched_ns "$client_pid"); t1=$(now_ns)
    fi
    echo "$((c1 - c0)) $((s1 - s0)) $((q1 - q0)) $((t1 - t0)) $((i1 - i0)) $((l1 - l0))" >>"$out"
  done
  local beside="no busy loops"
  [ "$busy" = 1 ] && beside="${#busy_pids[@]} busy loops"
  echo "idle, $label: $windows windows of ${seconds} s side by side, $beside ($(awk '{ printf "load %s %s %s", $1, $2, $3 }' /proc/loadavg))"
  awk -v goal="$goal" -v libs="${libs_icon_pid:+1}" '
    function show(a, n, f,   i, j, t, med) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      med = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      return sprintf("median " f " (" f "-" f ", n %d)", med, a[1], a[n], n)
    }
    { s = $4 / 1e9; n++; c[n] = $1 / s; st[n] = $2 / s; q[n] = $3 / s; ic[n] = $5 / s; li[n] = $6 / s
      r[n] = $2 > 0 ? $1 / $2 : -1 }
    END {
      printf "  client            %s ns of CPU per second\n", show(c, n, "%.0f")
      printf "  bare X11 strip    %s ns of CPU per second\n", show(st, n, "%.0f")
      printf "  minimal SDL2      %s ns of CPU per second (costs next to nothing: no ratio to it)\n", show(q, n, "%.0f")
      printf "  bare X11 icon     %s ns of CPU per second (16 x 14, 2.5 frames a second)\n", show(ic, n, "%.0f")
      if (libs) printf "  bare X11 icon with the client libraries loaded %s ns of CPU per second\n", show(li, n, "%.0f")
      for (i = 1; i <= n; i++) if (r[i] < 0) bad = 1
      if (!bad) {
        printf "  client / strip per window: %s (%s)\n", show(r, n, "%.2f"), goal
      } else {
        printf "  client / strip: the strip used no CPU in a window, no ratio (%s)\n", goal
      }
    }' "$out"
}

# Starts the test site from site data folder $1 and the client, logs in and lets the lobby
# settle; the client runs on as client_pid, the site as site_pid.
start_idle_client() {
  local data=$1 run
  run=$(mktemp -d -p "$work")
  start_test_site "$data" "$run"

  for d in documents appdata temp config runtime; do mkdir -p "$run/$d"; done
  PLINOVO_SITE_QUERY_HOSTS=$(site_value host) PLINOVO_SITE_QUERY_PORT=$(site_value site_query_port) \
  PLINOVO_DOCUMENTS_DIR="$run/documents" PLINOVO_APPDATA_DIR="$run/appdata" \
  PLINOVO_TEMP_DIR="$run/temp" PLINOVO_CONFIG_DIR="$run/config" PLINOVO_RUNTIME_DIR="$run/runtime" \
    "$plinovo" >"$run/client.log" 2>&1 &
  client_pid=$!
  local account password
  wait_for_main_and_login
  read -r account password _ < <("$sitesim" --site "$data/site.xml" --demo-accounts | head -1)
  log_in_through_x "$window" "$login" "$account" "$password"
  wait_for_accepted_login "$run/exchange.jsonl" 300 || fail "the site saw no login"
  # The lobby's pages arrive and the pointer leaves the windows alone.
  xdotool mousemove 1270 790
  sleep 8
  kill -0 "$client_pid" 2>/dev/null || fail "the client ended: $(cat "$run/client.log")"
}
stop_idle_client() {
  stop_pid "$client_pid"
  stop_pid "$site_pid"
  client_pid="" site_pid=""
}

strip=$(dirname "$yardstick")/idle_x11_strip
[ -x "$strip" ] || fail "no $strip"
lifetime=$((seconds * windows + 240))  # two logins and settlings, beside the busy loops
"$strip" "$lifetime" &
strip_pid=$!
"$yardstick" "$lifetime" &
other_pid=$!
"$strip" "$lifetime" 400 16 14 &
icon_pid=$!
[ "$busy" = 1 ] && start_busy_loops

start_idle_client "$site_data"
side_by_side "the lobby with the site's pages" "goal <= 1.5"
stop_idle_client

# The same client and site, with the site's pages holding still.
still="$work/still-site"
cp -r "$site_data" "$still"
for page in "$still"/files/*.htm; do
  [ -e "$page" ] && sed -i 's|<marquee[^>]*>|<div>|g; s|</marquee>|</div>|g' "$page"
done
start_idle_client "$still"
start_libs_icon
side_by_side "the lobby with the pages holding still" "goal: the client <= 1,000,000 ns a second"
stop_idle_client
