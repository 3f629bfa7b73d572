#!/usr/bin/env bash
# What an idle logged-in client costs on a display, side by side with its yardstick: a bare X11
# program (idle_x11_strip) that only shows a strip scrolling at the lobby's broadcast strip's
# pace, and a minimal SDL2 program with one window (idle_sdl_window). It starts Xvfb on a free
# display and the test site, starts the client with private user folders, logs in the site's
# first demo account through the X server and lets the lobby settle; the two yardsticks run at
# the same time. Then, in n windows of a few seconds each, it reads the scheduler's run time
# of every thread of each of the three (nanoseconds, /proc/<pid>/task/*/schedstat) at the
# window's start and end, the order of the reads alternating from window to window, and prints
# each one's CPU time per second and its wakes per second (the achieved pace, beside the one it is
# meant to keep), min/median/max over the windows, the client / strip ratio
# per window (goal <= 1.5 at the median: what the strip, the bare cost of a strip moving at
# that pace on this display, allows) and the load average. The strip's pace is printed beside
# its figures: when the floor moves (its pace, its picture), the figures say what moved. The minimal SDL2 window costs next to nothing
# while idle, so no ratio is taken to it: its nanoseconds are printed as they are. It then does
# the same with a copy of the site whose pages hold still (every marquee made a plain block),
# which is what the client costs when nothing on the screen moves but the broadcast icon (goal:
# at most 1 ms of CPU time per second at the median). Beside it runs a third yardstick, the same bare X11
# program showing a 16 x 14 picture that changes 2.5 times a second (the icon's pace): what
# waking for the icon alone costs on this machine, printed as it is; and, started once the still
# lobby runs, that program again with the client's shared libraries loaded into it (the list
# read from the running client): it draws the same picture as the bare one, so what it pays
# beyond that is what the client's address space alone costs each wake here. Everything it
# started is stopped by process id when it ends.
#
# A thread that ends inside a window takes its run time out of the sum read at the window's end
# (the scheduler's counts are per live thread), which would read as too little or as negative
# CPU time: such a window is dropped, counted and printed, and another is taken in its place
# (at most as many more as the windows asked for). A thread started inside a window counts
# whole: all of its run time fell in the window.
#
# The yardsticks are started for each lobby once it has settled, with a lifetime that outlasts
# its windows, and stopped after them: a program that has ended reads as no CPU and no frames,
# which must never be judged as a figure. Goals and exit status as bench/common/goal_report.sh
# gives them: a program that ended, did not start or was stopped, too few windows kept, a window
# in which the client or a paced yardstick used no CPU or a paced yardstick put no frame (no
# figure: "could not measure"), or a strip that used no CPU (no ratio) is a figure not measured.
# So is a lobby whose broadcast icon did not move, watched on the X server just before and just
# after its windows: with its picture missing or still, the icon's timer stops and the client
# has nothing to wake for, which is not the lobby the goal is about.
#
# All of it, the client's start and settling included, runs beside two busy loops per core that
# the bench starts (the load a figure must hold under; without them the figures follow whatever
# else the machine runs); --quiet leaves them out.
#
#   idle_bench.sh <Plinovo> <sitesim> <idle_sdl_window> <site data folder> [seconds a window]
#                 [windows, at least 5] [--quiet]
set -uo pipefail
. "$(dirname "$0")/../../tests/e2e/x_desktop.sh"
. "$(dirname "$0")/../common/goal_report.sh"

plinovo=$1 sitesim=$2 yardstick=$3 site_data=$4 seconds=${5:-4} windows=${6:-5} busy=1
[ "${7:-}" = --quiet ] && busy=0
if ! [[ $seconds =~ ^[1-9][0-9]*$ && $windows =~ ^[1-9][0-9]*$ && ${7:---quiet} = --quiet ]]; then
  echo "usage: idle_bench.sh <Plinovo> <sitesim> <idle_sdl_window> <site data folder>" \
    "[seconds a window] [windows, at least 5] [--quiet]" >&2
  exit 2
fi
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
fail() { could_not_measure "idle bench: $*"; goals_finish; }

start_xvfb 141 190

now_ns() { date +%s%N; }

# When it was read (ns), the run time in nanoseconds of every thread of process $1, what it
# did, and the threads read, as "at ns count tids": for a bare X11 program the frames it has
# put (its count file, kept by the program itself), for the others their wakes (voluntary
# switches of every thread: waits that ended); tids as ",1,2,". Threads that ended are not in
# the sum: a window whose start read a thread its end did not is not a measure.
sample() {
  local at ns=0 wakes=0 t n k v tids=,
  at=$(now_ns)
  for t in /proc/"$1"/task/*; do
    read -r n _ <"$t/schedstat" 2>/dev/null || continue
    ns=$((ns + n))
    tids+="${t##*/},"
    while read -r k v; do
      [ "$k" = voluntary_ctxt_switches: ] && wakes=$((wakes + v))
    done <"$t/status" 2>/dev/null
  done
  if [ -f "$work/frames.$1" ]; then
    wakes=$(od -An -tu8 -N8 "$work/frames.$1" | tr -d ' ')
  fi
  echo "$at $ns ${wakes:-0} $tids"
}

# True when every thread of the list $1 (",1,2,") is in the list $2.
threads_lived() {
  local tid
  for tid in ${1//,/ }; do [[ $2 == *",$tid,"* ]] || return 1; done
}
# Runs the bare X11 program with arguments "$@" in the background, keeping its count of frames
# in $work/frames.<its pid>.
start_strip() {
  (exec env IDLE_STRIP_FRAMES="$work/frames.$BASHPID" "$strip" "$@") &
}

# True while process $1 runs: not gone, not a zombie waiting to be reaped, not stopped.
running() {
  local stat state
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  state=${stat##*) }
  state=${state%% *}
  [[ $state != [ZXTt] ]]
}

# Waits (at most 30 s) until the paced bare program $1 ($2 its name) has drawn its first frames.
wait_for_frames() {
  local frames
  for _ in $(seq 300); do
    running "$1" || fail "$2 ended before its windows"
    read -r _ _ frames _ < <(sample "$1")
    [ "${frames:-0}" -ge 3 ] && return
    sleep 0.1
  done
  fail "$2 drew nothing in 30 s"
}

# Long enough for every window a phase may take (twice as many as asked, when some are dropped),
# its reads (slow beside busy loops), and the watch of the broadcast icon before them (up to 20 s).
floor_lifetime() { echo $((2 * seconds * windows + 180)); }

# Starts the yardsticks for one phase, once its lobby has settled: the strip as strip_pid, the
# minimal SDL2 window as other_pid, the icon-paced program as icon_pid; waits for the paced
# ones' first frames.
start_floor_programs() {
  start_strip "$(floor_lifetime)"
  strip_pid=$!
  "$yardstick" "$(floor_lifetime)" &
  other_pid=$!
  start_strip "$(floor_lifetime)" 400 16 14
  icon_pid=$!
  wait_for_frames "$strip_pid" "the bare X11 strip"
  wait_for_frames "$icon_pid" "the bare X11 icon"
}
stop_floor_programs() {
  local pid
  for pid in "$libs_icon_pid" "$icon_pid" "$strip_pid" "$other_pid"; do stop_pid "$pid"; done
  libs_icon_pid="" icon_pid="" strip_pid="" other_pid=""
}

# Starts the icon-paced bare program with every shared library the client has mapped (the
# dynamic loader and the character-set converters left out) loaded into it, as libs_icon_pid,
# and waits (at most 30 s) until it has drawn its first frames.
start_libs_icon() {
  local libs
  libs=$(awk '$6 ~ /\.so/ && $6 !~ /ld-linux|\/gconv\// { print $6 }' "/proc/$client_pid/maps" |
    sort -u | paste -sd:)
  [ -n "$libs" ] || fail "no shared libraries in the client's map"
  LD_PRELOAD="$libs" start_strip "$(floor_lifetime)" 400 16 14
  libs_icon_pid=$!
  wait_for_frames "$libs_icon_pid" "the bare program with the client's libraries"
}

# n windows side by side: each program of the list "name pid pace ..." (pace: the frames it is
# meant to put, or - ) read at each window's start and end, the order of the reads reversed every
# other window; prints each one's CPU time per second and its frames a second beside its pace
# (or, without one, its wakes a second), min/median/max over the windows,
# and the client's CPU time over the first yardstick's per window. The first program is the
# client, the second the strip the ratio is taken to. Windows in which a thread of any of them
# ended are dropped and counted (see the top). The goal ($2) is "ratio": the client / strip
# ratio <= 1.5 at the median, or "cpu": the client's CPU time <= 1 ms a second at the median.
side_by_side() {
  local label=$1 goal=$2 out="$work/$1.windows" w i line
  shift 2
  local -a names=() pids=() paces=() order=() before=() after=() dropped=()
  local t0 t1 n0 n1 w0 w1 tids0 tids1 ended kept=0 taken=0
  while [ $# -ge 3 ]; do names+=("$1") pids+=("$2") paces+=("$3") dropped+=(0); shift 3; done
  for i in "${!pids[@]}"; do
    running "${pids[$i]}" || fail "${names[$i]} ended before its windows (pid ${pids[$i]})"
  done
  : >"$out"
  while [ "$kept" -lt "$windows" ] && [ "$taken" -lt $((2 * windows)) ]; do
    taken=$((taken + 1))
    w=$taken
    order=("${!pids[@]}")
    [ $((w % 2)) = 0 ] && order=($(printf '%s\n' "${order[@]}" | tac))
    for i in "${order[@]}"; do before[$i]=$(sample "${pids[$i]}"); done
    sleep "$seconds"
    for i in "${order[@]}"; do
      read -r t1 n1 w1 tids1 < <(sample "${pids[$i]}")
      read -r t0 n0 w0 tids0 <<<"${before[$i]}"
      after[$i]="$((t1 - t0)) $((n1 - n0)) $((w1 - w0))"
      threads_lived "$tids0" "$tids1" || { after[$i]=ended; dropped[$i]=$((dropped[$i] + 1)); }
    done
    # A program that ended, or was stopped, has no figure for this window nor any after it.
    for i in "${!pids[@]}"; do
      running "${pids[$i]}" || {
        could_not_measure "$label: ${names[$i]} ended or was stopped in window $w (pid ${pids[$i]})"
        return
      }
    done
    line="" ended=0
    for i in "${!pids[@]}"; do
      [ "${after[$i]}" = ended ] && ended=1
      line+="${after[$i]} "
    done
    [ "$ended" = 1 ] && continue
    echo "$line" >>"$out"
    kept=$((kept + 1))
  done
  local beside="no busy loops" drops=""
  [ "$busy" = 1 ] && beside="${#busy_pids[@]} busy loops"
  for i in "${!pids[@]}"; do
    [ "${dropped[$i]}" -gt 0 ] && drops+=" ${names[$i]%% (*}: ${dropped[$i]};"
  done
  echo "idle, $label: $kept windows of ${seconds} s side by side ($((taken - kept)) dropped: a thread ended in them${drops:+ -$drops}), $beside ($(awk '{ printf "load %s %s %s", $1, $2, $3 }' /proc/loadavg))"
  [ "$kept" -ge 5 ] || { could_not_measure "$label: too few windows kept ($kept of $taken)"; return; }
  awk -v goal="$goal" -v names="$(printf '%s|' "${names[@]}")" -v paces="$(printf '%s|' "${paces[@]}")" '
    function show(a, n, f,   i, j, t, med, b) {
      for (i = 1; i <= n; i++) b[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      med = n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
      return sprintf("median " f " (" f "-" f ", n %d)", med, b[1], b[n], n)
    }
    BEGIN { k = split(names, name, "|") - 1; split(paces, pace, "|") }
    { n++
      for (p = 1; p <= k; p++) {
        s = $(3 * p - 2) / 1e9; cpu[p, n] = $(3 * p - 1) / s; wakes[p, n] = $(3 * p) / s
      }
      r[n] = $5 > 0 ? cpu[1, n] / cpu[2, n] : -1 }
    END {
      for (p = 1; p <= k; p++) {
        for (i = 1; i <= n; i++) { c[i] = cpu[p, i]; wk[i] = wakes[p, i] }
        printf "  %s\n    CPU    %s ns a second\n", name[p], show(c, n, "%.0f")
        if (pace[p] == "-") printf "    wakes  %s a second\n", show(wk, n, "%.1f")
        else printf "    frames %s a second (meant: %s)\n", show(wk, n, "%.1f"), pace[p]
      }
      for (i = 1; i <= n; i++) if (r[i] < 0) bad = 1
      # No CPU at all from the client, or from a paced yardstick, or no frame from a paced one:
      # not a figure of zero but a program that did not run in the window.
      for (p = 1; p <= k; p++) for (i = 1; i <= n; i++) {
        if ((p == 1 || pace[p] != "-") && cpu[p, i] <= 0) { printf "@unmeasured|%s: no CPU time in window %d\n", name[p], i; missing = 1 }
        if (pace[p] != "-" && wakes[p, i] <= 0) { printf "@unmeasured|%s: no frame put in window %d\n", name[p], i; missing = 1 }
      }
      if (missing) exit
      rule = "the median of " n " windows"
      if (bad) {
        if (goal == "ratio") print "@unmeasured|client / strip: the strip used no CPU in a window, no ratio"
        else print "  client / strip: the strip used no CPU in a window, no ratio (no goal)"
      } else if (goal == "ratio")
        printf "@goal|  client / strip per window: %s|<= 1.5|%s|%d\n", show(r, n, "%.2f"), rule, median(r, n) <= 1.5
      else printf "  client / strip per window: %s (no goal)\n", show(r, n, "%.2f")
      for (i = 1; i <= n; i++) c[i] = cpu[1, i]
      if (goal == "cpu")
        printf "@goal|  client CPU: %s ns a second|<= 1,000,000 ns a second|%s|%d\n", show(c, n, "%.0f"), rule, median(c, n) <= 1000000
    }
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }' "$out" >"$out.figures"
  goal_lines_from "$out.figures"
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

# The still lobby's figure is the lobby's only while its broadcast icon moves: a lobby whose
# icon picture is missing or never changes stops the icon's timer and has nothing to wake for.
# True when the icon's rectangle (16 x 14, 5 in and 19 up from the bottom of the main window,
# whose client area is the whole window) changed twice within 10 s (its four frames come 2.5
# times a second); the X server is watched, not the client, whose CPU is not touched.
icon_moves() {
  local height box
  height=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p')
  [ -n "$height" ] || return 1
  box="5 $((height - 19)) 16 14"
  "$shot" "$work/icon0.png" "$window" || return 1
  "$wait_change" "$window" "$work/icon0.png" $box 10000 "$work/icon1.png" >/dev/null &&
    "$wait_change" "$window" "$work/icon1.png" $box 10000 "$work/icon2.png" >/dev/null
}
# Judges a phase's lobby ($1 names it) only with the icon moving, before and after its windows
# ($2: "before" or "after"); false, with "could not measure" printed, when it did not move.
check_icon() {
  if icon_moves; then
    echo "  the broadcast icon moved $2 the windows (two changes of its picture seen)"
    return 0
  fi
  could_not_measure "$1: the broadcast icon did not move $2 the windows (no two changes of its picture in 20 s): the client had nothing to wake for"
  return 1
}

strip=$(dirname "$yardstick")/idle_x11_strip
[ -x "$strip" ] || fail "no $strip"
shot=$(dirname "$plinovo")/../tests/e2e/x11_screenshot
wait_change=$(dirname "$shot")/x11_wait_change
for program in "$shot" "$wait_change"; do
  [ -x "$program" ] || fail "no $program (build x11_screenshot and x11_wait_change)"
done
[ "$busy" = 1 ] && start_busy_loops

start_idle_client "$site_data"
start_floor_programs
label="the lobby with the site's pages"
if check_icon "$label" before; then
  side_by_side "$label" ratio \
    client "$client_pid" - "bare X11 strip" "$strip_pid" "a step every 60 ms: 16.7 a second" \
    "minimal SDL2 (costs next to nothing: no ratio to it)" "$other_pid" - \
    "bare X11 icon, 16 x 14" "$icon_pid" "a frame every 400 ms: 2.5 a second"
  check_icon "$label" after
fi
stop_floor_programs
stop_idle_client

# The same client and site, with the site's pages holding still.
still="$work/still-site"
cp -r "$site_data" "$still"
for page in "$still"/files/*.htm; do
  [ -e "$page" ] && sed -i 's|<marquee[^>]*>|<div>|g; s|</marquee>|</div>|g' "$page"
done
start_idle_client "$still"
start_floor_programs
start_libs_icon
label="the lobby with the pages holding still"
if check_icon "$label" before; then
  side_by_side "$label" cpu \
    client "$client_pid" - \
    "bare X11 strip" "$strip_pid" "a step every 60 ms: 16.7 a second" \
    "minimal SDL2 (costs next to nothing: no ratio to it)" "$other_pid" - \
    "bare X11 icon, 16 x 14" "$icon_pid" "a frame every 400 ms: 2.5 a second" \
    "bare X11 icon with the client's libraries loaded" "$libs_icon_pid" "a frame every 400 ms: 2.5 a second"
  check_icon "$label" after
fi
stop_floor_programs
stop_idle_client
goals_finish
