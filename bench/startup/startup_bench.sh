#!/usr/bin/env bash
# Start-up and the lobby's memory, side by side with a minimal SDL2 program that shows one window
# through the same software framebuffer (startup_sdl_window).
#
# Beside them runs the text floor (startup_sdl_text_window, found next to the yardstick): the
# same window with one line of the lobby's kind of text drawn through the client's text stack,
# linked as the client links it. It is no goal of its own: what it costs over the yardstick is
# what showing any text with those libraries costs at start, so the client / floor ratio is
# the part of the client's start that is its own doing (goal <= 1.5 in CPU time at the median:
# what the floor allows). The floor's text libraries are printed with the figures: when the
# floor moves (a library dropped or added, text drawn later), the figures say what moved.
#
# Start-up: on a private Xvfb display with the test site running, n rounds each launch the client
# (fresh user folders, PLINOVO_STARTUP_TRACE=1) and the yardstick, the order alternating from
# round to round. Both print "startup <phase> wall_ns=.. process_cpu_ns=.." lines; the time to
# the first painted window is the mark's wall clock minus the launch's, and the CPU time is the
# whole process's CPU clock at that mark (the dynamic loader and static initialisers included,
# every thread). The client's login dialog, which goes up after the first window, is timed the
# same way beside it (its second window painted). Per phase it prints the process CPU time spent since the previous mark, so the
# phases add up to the CPU time at the first paint. min/median/max over the rounds, the client /
# yardstick ratio per round (goal <= 1.5 at the median, wall), the text floor's and the
# client's ratios to it (goal <= 1.5 in CPU time at the median), and the load average.
#
# Memory: the client is started once more, logs in the site's first demo account through the X
# server and lets the lobby settle; then the client's and a waiting yardstick's
# /proc/<pid>/smaps_rollup and smaps are read and the resident memory is split by kind of
# mapping (the malloc heap and arenas, other anonymous memory, shared memory, the program,
# each library, fonts, other files). When gdb may attach, glibc's malloc_stats() of the client
# (bytes the heap holds from the system and bytes in use) is printed too.
# Everything it started is stopped by process id when it ends.
#
# The start-up rounds run beside two busy loops per core that the bench starts (the load a
# figure must hold under); --quiet leaves them out. The memory part runs without them.
#
# Goals and exit status as bench/common/goal_report.sh gives them (after the memory part, which
# has no goal): a program that painted no window, or a test site that did not get ready, is a
# figure not measured.
#
#   startup_bench.sh <Plinovo> <sitesim> <startup_sdl_window> <site data folder> [rounds, >= 5]
#                    [--quiet]
set -uo pipefail
. "$(dirname "$0")/../../tests/e2e/x_desktop.sh"
. "$(dirname "$0")/../common/goal_report.sh"

plinovo=$1 sitesim=$2 yardstick=$3 site_data=$4 rounds=${5:-7} busy=1
[ "${6:-}" = --quiet ] && busy=0
if ! [[ $rounds =~ ^[1-9][0-9]*$ && ${6:---quiet} = --quiet ]]; then
  echo "usage: startup_bench.sh <Plinovo> <sitesim> <startup_sdl_window> <site data folder>" \
    "[rounds, >= 5] [--quiet]" >&2
  exit 2
fi
[ "$rounds" -ge 5 ] || rounds=5
text_floor=$(dirname "$yardstick")/startup_sdl_text_window
[ -x "$text_floor" ] || { could_not_measure "startup bench: no text floor at $text_floor"; goals_finish; }
work=$(mktemp -d)
client_pid="" other_pid=""
. "$(dirname "$0")/../common/bench_desktop.sh"
stop() {
  for pid in "$other_pid" "$client_pid"; do stop_pid "$pid"; done
  bench_stop_all
  rm -rf "$work"
}
trap stop EXIT
fail() { could_not_measure "startup bench: $*"; goals_finish; }

start_xvfb 191 240
# The site runs through the whole bench: the client's start-up queries it.
start_test_site "$site_data" "$work/site"

site_host=$(site_value host) site_port=$(site_value site_query_port)

# Makes fresh private folders for a client under $1.
make_client_folders() {
  local d
  for d in documents appdata temp config runtime; do mkdir -p "$1/$d"; done
}

# The wall clock in nanoseconds, read by the shell itself: a launch's time starts at the launch,
# not at a helper program started before it.
now_ns() { local t=$EPOCHREALTIME; launch_ns=${t/./}000; }

# Starts the client with the private folders under $1 (made before), its stderr in
# $1/client.log; nothing but the launch itself runs between now_ns and the client.
launch_client() {
  local run=$1
  PLINOVO_STARTUP_TRACE=1 \
  PLINOVO_SITE_QUERY_HOSTS=$site_host PLINOVO_SITE_QUERY_PORT=$site_port \
  PLINOVO_DOCUMENTS_DIR="$run/documents" PLINOVO_APPDATA_DIR="$run/appdata" \
  PLINOVO_TEMP_DIR="$run/temp" PLINOVO_CONFIG_DIR="$run/config" PLINOVO_RUNTIME_DIR="$run/runtime" \
    "$plinovo" >"$run/client.log" 2>&1 &
  client_pid=$!
}

# Waits (bounded) until log $1 shows the mark "$2 window painted" (first by default); false
# when it did not come.
wait_first_paint() {
  for _ in $(seq 1 600); do
    grep -q "^startup ${2:-first} window painted " "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# One launch of "client", "yardstick" or "textfloor"; appends "<who> <launch ns> <log>" to the rounds file.
one_launch() {
  local who=$1 round=$2 run="$work/round$2-$1" t0
  mkdir -p "$run"
  if [ "$who" = client ]; then
    make_client_folders "$run"
    now_ns; t0=$launch_ns
    launch_client "$run"
    wait_first_paint "$run/client.log" || fail "the client painted no window: $(tail -5 "$run/client.log")"
    # The login dialog is the second window painted; a round without it still counts.
    wait_first_paint "$run/client.log" second || echo "startup bench: no login dialog in round $round" >&2
    stop_pid "$client_pid"; client_pid=""
    cp "$run/client.log" "$run/trace.log"
  else
    local program=$yardstick
    [ "$who" = textfloor ] && program=$text_floor
    # The same size as the client's first window, maximised on the bench's 1280 x 800 screen.
    now_ns; t0=$launch_ns
    "$program" 1280 800 30 2>"$run/trace.log" &
    other_pid=$!
    wait_first_paint "$run/trace.log" || fail "the $who painted no window"
    stop_pid "$other_pid"; other_pid=""
  fi
  echo "$who $round $t0 $run/trace.log" >>"$work/rounds"
}

: >"$work/rounds"
[ "$busy" = 1 ] && start_busy_loops
# The three take turns going first: round r starts with the (r mod 3)-th.
launchers=(client yardstick textfloor)
for r in $(seq 1 "$rounds"); do
  for i in 0 1 2; do one_launch "${launchers[$(((r + i) % 3))]}" "$r"; done
done

load_during=$(awk '{ printf "load %s %s %s", $1, $2, $3 }' /proc/loadavg)
stop_busy_loops

# Table rows: who round phase wall_ns_since_launch process_cpu_ns
: >"$work/marks"
while read -r who r t0 log; do
  sed -n 's/^startup \(.*\) wall_ns=\([0-9]*\) process_cpu_ns=\([0-9]*\) .*/\1|\2|\3/p' "$log" |
    while IFS='|' read -r phase wall cpu; do
      echo "$who|$r|$phase|$((wall - t0))|$cpu"
    done >>"$work/marks"
done <"$work/rounds"

loops="no busy loops"
[ "$busy" = 1 ] && loops="two busy loops per core"
echo "start-up to the first painted window: $rounds rounds, client, minimal SDL2 window and text floor taking turns, $loops ($load_during)"
# What the floor is made of: the text libraries it loads beside the yardstick's.
echo "  text floor's text libraries: $(ldd "$text_floor" 2>/dev/null |
  sed -n 's/^[[:space:]]*\(lib\(pango\|cairo\|harfbuzz\|fontconfig\|freetype\|fribidi\|glib\|gobject\|pixman\)[^ ]*\) .*/\1/p' |
  sort | tr '\n' ' ')"
awk -F'|' -v rounds="$rounds" '
  function show(a, n,   i, j, t, med) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    med = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    last_median = med
    return sprintf("median %8.2f (%.2f-%.2f, n %d)", med, a[1], a[n], n)
  }
  {
    who = $1; r = $2; phase = $3; wall = $4 / 1e6; cpu = $5 / 1e6
    key = who SUBSEP r
    # CPU spent in this phase: since the previous mark of the same launch (the first mark, at
    # main, since exec: loading the libraries and static initialisers).
    d = cpu - (key in last ? last[key] : 0); last[key] = cpu
    phase = (key in prev ? prev[key] : "exec") " -> " phase; prev[key] = $3
    if (!((who, phase) in seen)) { seen[who, phase] = 1; order[who, ++np[who]] = phase }
    pc[who, phase, ++pn[who, phase]] = d
    if ($3 == "first window painted") { fw[who, r] = wall; fc[who, r] = cpu }
    if ($3 == "second window painted") { sw[who, r] = wall; sc[who, r] = cpu }
  }
  END {
    split("client yardstick textfloor", whos, " ")
    for (w = 1; w <= 3; w++) {
      who = whos[w]
      n = 0; for (r = 1; r <= rounds; r++) if ((who, r) in fw) { n++; a[n] = fw[who, r] }
      printf "  %-9s launch to first paint, wall ms:        %s\n", who, show(a, n)
      n = 0; for (r = 1; r <= rounds; r++) if ((who, r) in fc) { n++; a[n] = fc[who, r] }
      printf "  %-9s process CPU ms at the first paint:     %s\n", who, show(a, n)
    }
    n = 0; for (r = 1; r <= rounds; r++) if (("client", r) in sw) { n++; a[n] = sw["client", r] }
    if (n) printf "  client    launch to the login dialog, wall ms:  %s\n", show(a, n)
    n = 0; for (r = 1; r <= rounds; r++) if (("client", r) in sc) { n++; a[n] = sc["client", r] }
    if (n) printf "  client    process CPU ms at the login dialog:  %s\n", show(a, n)
    n = 0; for (r = 1; r <= rounds; r++) if (("client", r) in fw && ("yardstick", r) in fw) { n++; a[n] = fw["client", r] / fw["yardstick", r] }
    if (n) { s = show(a, n); printf "@goal|  client / yardstick per round, wall:            %s|<= 1.5|the median of %d rounds|%d\n", s, n, last_median <= 1.5 }
    else print "@unmeasured|client / yardstick: no round with both first paints"
    n = 0; for (r = 1; r <= rounds; r++) if (("client", r) in fc && ("yardstick", r) in fc) { n++; a[n] = fc["client", r] / fc["yardstick", r] }
    printf "  client / yardstick per round, CPU:             %s (no goal)\n", show(a, n)
    n = 0; for (r = 1; r <= rounds; r++) if (("textfloor", r) in fc && ("yardstick", r) in fc) { n++; a[n] = fc["textfloor", r] / fc["yardstick", r] }
    printf "  text floor / yardstick per round, CPU:         %s (no goal: what showing text costs)\n", show(a, n)
    n = 0; for (r = 1; r <= rounds; r++) if (("client", r) in fc && ("textfloor", r) in fc) { n++; a[n] = fc["client", r] / fc["textfloor", r] }
    if (n) { s = show(a, n); printf "@goal|  client / text floor per round, CPU:            %s|<= 1.5|the median of %d rounds|%d\n", s, n, last_median <= 1.5 }
    else print "@unmeasured|client / text floor: no round with both first paints"
    for (w = 1; w <= 3; w++) {
      who = whos[w]
      printf "  %s: process CPU ms between marks (a mark is printed as its step starts)\n", who
      for (i = 1; i <= np[who]; i++) {
        phase = order[who, i]; n = 0
        for (k = 1; k <= pn[who, phase]; k++) { n++; a[n] = pc[who, phase, k] }
        printf "    %-50s %s\n", phase, show(a, n)
      }
    }
  }' "$work/marks" >"$work/figures"
goal_lines_from "$work/figures"

# ---- Memory -----------------------------------------------------------------------------------

# Resident kB of process $1 split by kind of mapping, from smaps.
memory_split() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      name = NF >= 6 ? $6 : ""
      for (i = 7; i <= NF; i++) name = name " " $i
      if (name == "[heap]") kind = "malloc heap ([heap])"
      else if (name == "") kind = "anonymous (malloc arenas, pixel surfaces, stacks)"
      else if (name ~ /^\[stack/) kind = "main stack"
      else if (name ~ /SYSV|^\/dev\/shm|memfd:/) kind = "shared memory (X shm, memfd)"
      else if (name ~ /\.(ttf|otf|ttc|pcf|pfb)/) kind = "font files"
      else if (name ~ /\/Plinovo$|startup_sdl_window$/) kind = "the program"
      else if (name ~ /\.so/) { n = name; sub(/.*\//, "", n); kind = "lib " n }
      else if (name ~ /^\[/) kind = "kernel " name
      else kind = "other files"
      next
    }
    /^Rss:/ { rss[kind] += $2 }
    /^Anonymous:/ { anon[kind] += $2 }
    END {
      for (k in rss) { t += rss[k]; if (k ~ /^lib /) libs += rss[k] }
      printf "    %-52s %8d kB\n", "total resident", t
      printf "    %-52s %8d kB\n", "all libraries (.so)", libs
      for (k in rss) if (k !~ /^lib / && rss[k] > 0) printf "    %-52s %8d kB\n", k, rss[k]
      for (k in rss) if (k ~ /^lib /) print rss[k], substr(k, 5) | "sort -rn | head -12 | awk '\''{ printf \"      %-50s %8d kB\\n\", $2, $1 }'\''"
    }' "/proc/$1/smaps"
}

mem_run="$work/memory"
make_client_folders "$mem_run"
launch_client "$mem_run"
wait_for_main_and_login
echo "memory before the login (main window and login dialog shown):"
memory_split "$client_pid" | head -2
read -r account password _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | head -1)
log_in_through_x "$window" "$login" "$account" "$password"
wait_for_accepted_login "$site_run/exchange.jsonl" 300 || fail "the site saw no login"
xdotool mousemove 1270 790
sleep 8
kill -0 "$client_pid" 2>/dev/null || fail "the client ended: $(tail -5 "$mem_run/client.log")"
"$yardstick" 1280 800 60 2>/dev/null &
other_pid=$!
sleep 2

echo "memory in the settled lobby ($(awk '{ printf "load %s %s %s", $1, $2, $3 }' /proc/loadavg)):"
echo "  client smaps_rollup: $(grep -E '^(Rss|Pss|Anonymous|Private_Dirty):' "/proc/$client_pid/smaps_rollup" | awk '{ printf "%s %d kB  ", $1, $2 }')"
echo "  client by mapping:"
memory_split "$client_pid"
echo "  minimal SDL2 window smaps_rollup: $(grep -E '^(Rss|Pss|Anonymous|Private_Dirty):' "/proc/$other_pid/smaps_rollup" | awk '{ printf "%s %d kB  ", $1, $2 }')"
echo "  minimal SDL2 window by mapping:"
memory_split "$other_pid"
echo "  client threads: $(ls /proc/$client_pid/task | wc -l)"
# A shown top-level window of the client has a backing surface of width x height x 4 bytes in
# its memory (the desktop window on the X server mirrors it); a hidden one keeps none, so the
# kB of unmapped windows are what showing them would take.
echo "  client top-level windows on the display (a shown one's backing surface, 4 bytes a pixel):"
for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
  pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')
  [ "$pid" = "$client_pid" ] || continue
  info=$(xwininfo -id "$id")
  echo "$(sed -n 's/^ *Width: //p' <<<"$info") $(sed -n 's/^ *Height: //p' <<<"$info") $(sed -n 's/^ *Map State: //p' <<<"$info")"
done | awk '{ kb = $1 * $2 * 4 / 1024; n[$3]++; t[$3] += kb; printf "    %5d x %-5d %-12s %7.0f kB\n", $1, $2, $3, kb }
  END { for (m in n) printf "    %s: %d windows, %.0f kB\n", m, n[m], t[m] }' | sort -k4,4nr | tail -60
if gdb -p "$client_pid" -batch -ex 'call (void) malloc_stats()' >/dev/null 2>&1; then
  sleep 0.5
  echo "  client malloc_stats (glibc):"
  sed -n '/^Arena\|^system bytes\|^in use bytes\|^Total (incl. mmap)\|^max mmap/p' "$mem_run/client.log" |
    tail -40 | sed 's/^/    /' | awk '/Total/ { total = 1 } total || /Arena 0/ || NR < 400' | tail -12
else
  echo "  (gdb could not attach: no malloc_stats)"
fi
goals_finish
