#!/usr/bin/env bash
# The real client in a room of the test site, flooded by one member (or two at once) with the
# protocol's longest chat lines: 10,000 lines at 1,000 a second from each, each 4,096 characters
# with its font fields (words, ideographs that change from line to line, 40 faces; the site's
# "longest" lines, in red), of one chat kind: 0 public lines (unless asked), 1 whispers and 6
# short messages addressed to the client's user, 2, 4 and 5 horns, 3 temporary bulletins.
#
# Each round starts the test site with its flood scenario on a private Xvfb display, starts the
# client as scripts/run does (the site's query hosts in its environment, private user folders),
# logs the site's first demo account in through the X server, clicks the lobby's first room link
# ("欢乐大厅", 20 scripted members beside the two performers on the mikes) and waits for the
# room's window. Eight seconds after the room login the site's scripted member 6000001 (and with
# two members 6000002 beside him), whom the room lists, starts the flood. flood_watch (beside this
# script's build) reads the client's main thread, its window thread, every 10 ms: the
# scheduler's nanoseconds run and waited (/proc/<pid>/task/<pid>/schedstat), the threads stopped
# (state T or t), the process's VmRSS, and the lines the site has sent (its exchange log as it
# grows).
#
# Subject: the longest lines. Reference: the same room, the same flood of the site's short lines
# ("大家好 N", 16 characters of text). Both run as two kinds of round, the order alternating from
# round to round:
# - settle: the whole flood, watched until 12 s after its last line. Figures: the time from the
#   flood's last line until the window thread is idle (idle: in each 100 ms of a whole 0.5 s under
#   5 ms of CPU and under 50 ms waiting for a processor, so asleep most of it: a thread that could
#   not run is not idle), its CPU during the flood and after it, its run delay, the CPU of the
#   client's other threads (the connection's reactor unpacks and decodes every line: when it
#   falls behind, lines reach the window thread after the site sent its last), the rate the site
#   achieved beside the nominal 1,000 a second a member, and VmRSS growth from just before the
#   first line to the end of the watch and to its highest; beside it, no goal, where the growth
#   went: the client's resident memory by kind before the flood and at the end, and at the end
#   the heap's own count (see memory_figures). Nothing here stops the client while it is measured: the figures before the
#   flood come from /proc alone, and the heap's count (a debugger's call) is taken only after the
#   watch. The lines must reach the kind's view: a screenshot of the room after the watch must
#   show the flood's red text there (the reference's: the view changed since before the flood);
#   a round whose lines did not, whose client ended, in which a thread of the client was
#   stopped from the flood's first line to the end of the watch (a figure read as idle that
#   never ran), or whose window thread waited for a processor more than half of that span (a
#   figure of the scheduler's, not the client's) is a figure not measured.
# - term: SIGTERM sent to the client once 5,000 lines were sent; the time until the process has
#   ended (gone, or a zombie waiting for this script to reap it).
#
# Goals, each judged by the subject's worst round (every round), for the kind and members
# flooded: idle within 2 s of the last line, VmRSS growth <= 30 MB at the end and at its
# highest, exit within 1 s of SIGTERM; and by the reference's worst round, idle within 2 s of
# the last line of short lines too (what waits then is shown or dropped as long lines' is).
# The reference's other figures carry no goal: they are what the same flood of short lines
# costs. Goals and exit status as
# bench/common/goal_report.sh gives them. With --busy, two busy loops per core run beside every
# round. Everything it started is stopped by process id when it ends; --smoke runs one short
# round of each kind (a check that the bench still runs, no goal judged on it).
#
# --profile <folder> runs two settle rounds of the longest lines to find where the time and the
# memory go, and judges no goal: in the first perf samples the window thread from the room's
# window to the end of the watch (<folder>/profile.top.txt, its symbols by share, and
# profile.inclusive.txt, by share with what each called); in the second
# heaptrack, attached to the client at the same moment, follows every allocation, and the
# client is killed at the end of the watch, so that what heaptrack finds not freed is what the
# client held then (<folder>/heap.txt, largest first). heaptrack slows the client a great deal:
# neither round's figures are the bench's.
#
# --kinds runs the bench for each kind of a list, one after the other, each judged on its own,
# and exits with the worst status: an item K floods kind K from --members members (one unless
# asked), K:2 from two at once; e.g. --kinds 0,1,3,0:2. --kind all is every kind from one
# member and then public lines from two members at once (--kinds 0,1,2,3,4,5,6,0:2).
#
#   long_line_flood_bench.sh <build folder> <site data folder> [rounds, >= 5]
#                            [--busy | --smoke | --profile <folder>]
#                            [--kind 0-6 | all | --kinds K[:M],...] [--members 1 | 2]
set -uo pipefail
here=$(dirname "$0")
. "$here/../../tests/e2e/x_desktop.sh"
. "$here/../common/goal_report.sh"

usage() {
  echo "usage: $0 <build folder> <site data folder> [rounds] [--busy | --smoke | --profile <folder>] [--kind 0-6 | all | --kinds K[:M],...] [--members 1 | 2]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
build=$(cd "$1" && pwd) site_data=$(cd "$2" && pwd) rounds=5 option="" profile="" chat_kind=0 members=1
kinds=""
shift 2
while [ $# -gt 0 ]; do
  case $1 in
    --busy | --smoke) option=$1 ;;
    --profile)
      option=$1
      mkdir -p "${2:?--profile needs a folder}"
      profile=$(cd "$2" && pwd)
      shift
      ;;
    --kind) [[ ${2:-} =~ ^([0-6]|all)$ ]] || usage; chat_kind=$2; shift ;;
    --kinds) [[ ${2:-} =~ ^[0-6](:[12])?(,[0-6](:[12])?)*$ ]] || usage; kinds=$2; shift ;;
    --members) [[ ${2:-} =~ ^[12]$ ]] || usage; members=$2; shift ;;
    *) [[ $1 =~ ^[0-9]+$ ]] || usage; rounds=$1 ;;
  esac
  shift
done
[ "$chat_kind" = all ] && kinds=0,1,2,3,4,5,6,0:2
if [ -n "$kinds" ]; then
  # Each kind of the list from its members: a bench of its own each, judged on its own; the
  # exit status is the worst of theirs (2 before 1 before 0).
  worst=0 summary=""
  passed=()
  [ -n "$option" ] && passed+=("$option")
  [ -n "$profile" ] && passed+=("$profile")
  configs=()
  IFS=, read -r -a items <<<"$kinds"
  for item in "${items[@]}"; do
    if [[ $item == *:* ]]; then configs+=("${item%:*} ${item#*:}"); else configs+=("$item $members"); fi
  done
  for config in "${configs[@]}"; do
    set -- $config
    report=$(mktemp)
    "$0" "$build" "$site_data" "$rounds" "${passed[@]}" --kind "$1" --members "$2" | tee "$report"
    status=${PIPESTATUS[0]}
    # Each goal of the kind's own report, with its verdict, and its summary line.
    summary+="  kind $1 from $2 member(s): exit $status"$'\n'
    summary+=$(grep -E '\[goal |^COULD NOT MEASURE|^goals: ' "$report" | sed 's/^/    /')$'\n'
    rm -f "$report"
    if [ "$status" = 2 ] || { [ "$status" = 1 ] && [ "$worst" = 0 ]; }; then worst=$status; fi
  done
  echo "long-line flood, kinds $kinds:"
  printf '%s' "$summary"
  echo "worst exit $worst"
  exit "$worst"
fi
plinovo=$build/app/Plinovo sitesim=$build/tools/sitesim/sitesim
shot=$build/tests/e2e/x11_screenshot watch=$build/bench/app/flood_watch
count_colour=$build/bench/app/png_colour_count
[ "$rounds" -ge 5 ] || rounds=5
# The site compresses every line above 4,096 bytes with bzip2 at block size 9 as the protocol
# asks, whose buffers (7.6 MB a call) the allocator would give back and fault in anew for each
# line, holding the site to about 330 of the longest lines a second: its heap keeps them.
site_tunables=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432
lines=10000 rate=1000 flood_at=8 after=12 term_at=5000 flooders="6000001 6000002"
[ "$option" = --smoke ] && rounds=1 lines=300 after=3 term_at=150
[ -n "$profile" ] && rounds=2 after=12
flooders=$(echo "$flooders" | cut -d' ' -f1-"$members")
# Each member sends every line of the flood: the site sends members times as many.
sent_lines=$((lines * members)) term_at=$((term_at * members))
kind_names=("public lines" "whispers to the client's user" "small horns" "temporary bulletins"
  "horns" "world horns" "short messages to the client's user")
# Beside busy loops the client's windows take longer to come.
patience=2
[ "$option" = --busy ] && patience=4
work=$(mktemp -d)
client_pid=""
. "$here/../common/bench_desktop.sh"
stop() {
  stop_pid "$client_pid"
  bench_stop_all
  rm -rf "$work"
}
trap stop EXIT
fail() { could_not_measure "long-line flood bench: $*"; goals_finish; }
for program in "$plinovo" "$sitesim" "$shot" "$watch" "$count_colour"; do
  [ -x "$program" ] || fail "no $program (build Plinovo, sitesim, x11_screenshot, flood_watch and png_colour_count)"
done

start_xvfb 241 290

# The view each kind's lines go to (window coordinates, 3 of frame included, as x y width
# height). The public chat view: 239 in, 67 down, 518 wide, down to the splitter 465 down; below
# it lies the view of whispers, bulletins and system lines, down to the font bar 612 down; the
# horns' view is the right column's lowest, 765 in and 568 down; the short messages' side pane
# opens beside the typing box, 597 in and 636 down.
view_boxes=("242 67 515 395" "242 472 515 140" "768 570 244 130" "242 472 515 140"
  "768 570 244 130" "768 570 244 130" "598 636 160 92")
view_box=${view_boxes[$chat_kind]}

# The client's memory by kind into $1/memory.$2, as "key bytes" lines: resident anonymous, file
# and shared memory (/proc/<pid>/status, read without stopping the client), and with $3 "heap",
# when gdb may attach, the heap's own count (glibc's malloc_stats, which the client prints on its
# stderr): bytes held from the system and in use (every arena and the blocks mapped alone), the
# free bytes it holds, and what the second arena (the threads other than the main one) holds
# from the system. gdb stops every thread of the client while it is attached: the heap's count
# is taken only once nothing is measured any more.
memory_figures() {
  local out="$1/memory.$2"
  awk '/^(RssAnon|RssFile|RssShmem):/ { k = tolower($1); sub(":", "", k); sub("rss", "rss_", k)
       print k, $2 * 1024 }' "/proc/$client_pid/status" >"$out" 2>/dev/null
  [ "${3:-}" = heap ] || return 0
  local lines_before
  lines_before=$(wc -l <"$1/client.log")
  # gdb stops every thread where it is; a call of malloc_stats on a window thread stopped inside
  # the allocator would wait for the arena lock that thread holds, for ever. So the call is made
  # only when no frame of the stopped window thread is the allocator's, tried again a little later
  # otherwise (malloc_stats writes on stderr before the call returns).
  # Only the stop inside the allocator is tried again: once the call was made it is not, for
  # on some machines gdb cannot put the registers back after the call ("Couldn't write extended
  # state status") and the client carries on damaged; malloc_stats has printed by then.
  local try called=""
  for try in $(seq 1 20); do
    called=$(gdb -p "$client_pid" -batch -ex 'python
frame, inside = gdb.newest_frame(), False
while frame is not None:
    name = frame.name() or ""
    inside = inside or any(part in name for part in ("malloc", "free", "alloc", "_int_", "tcache", "arena", "heap"))
    frame = frame.older()
if inside:
    print("plinovo-bench: in the allocator", flush=True)
else:
    print("plinovo-bench: called", flush=True)
    gdb.execute("call (void) malloc_stats()")
' 2>/dev/null | grep -o 'plinovo-bench: called')
    [ -n "$called" ] && break
    sleep 0.1
  done
  [ -n "$called" ] || return 0
  tail -n +$((lines_before + 1)) "$1/client.log" | awk '
    /^Arena [0-9]+:/ { arena = $2 + 0; total = 0 }
    /^Total \(incl. mmap\):/ { total = 1 }
    /^system bytes/ { if (total) sys = $NF; else if (arena == 1) a1 = $NF }
    /^in use bytes/ { if (total) used = $NF }
    END { if (sys != "") printf "heap_system %s\nheap_used %s\nheap_free %d\narena1_system %d\n",
                                   sys, used, sys - used, a1 }' >>"$out"
}
memory_value() { awk -v k="$3" '$1 == k { print $2 }' "$1/memory.$2" 2>/dev/null; }

# One round: kind "longest" or "short", mode "settle" or "term"; its files in $work/<name>.
# Prints the figures as "key value" lines into $work/<name>/figures; false (with a reason in
# $work/<name>/why) when it could not measure.
one_round() {
  local kind=$1 mode=$2 run="$work/$3" longest=false pushes account password window login room
  mkdir -p "$run"
  [ "$kind" = longest ] && longest=true
  local pushes="" flooder
  for flooder in $flooders; do
    pushes+="${pushes:+, }{\"server\": \"room\", \"at\": $flood_at, \"type\": 272, \"kind\": $chat_kind,
             \"count\": $lines, \"rate\": $rate, \"from\": $flooder, \"longest\": $longest}"
  done
  cat >"$run/scenario.json" <<EOF
{"resources": {"pack": "none"}, "room": {"members": 20},
 "pushes": [$pushes]}
EOF
  why() { echo "$*" >"$run/why"; return 1; }
  GLIBC_TUNABLES=$site_tunables "$sitesim" --site "$site_data/site.xml" --files "$site_data/files" --no-bots \
    --scenario "$run/scenario.json" --state "$run/site.state" --log "$run/exchange.jsonl" \
    2>"$run/sitesim.err" &
  site_pid=$!
  site_run=$run
  local site_why
  site_why=$(wait_for_site_ready) || { why "$site_why"; return; }

  start_e2e_client "$run"
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Plinovo" 2>/dev/null | head -1)
  [ -n "$window" ] || { why "no main window appeared"; return; }
  login=$(wait_for_window_of_size 404 330 $((100 * patience))) || { why "no login dialog appeared"; return; }
  # The main window starts filling the screen; its maximise button gives it its normal size,
  # where the room directory's link lies.
  click_maximise_until_width 800
  read -r account password _ < <("$sitesim" --site "$site_data/site.xml" --demo-accounts | head -1)
  log_in_through_x "$window" "$login" "$account" "$password"
  wait_for_accepted_login "$run/exchange.jsonl" $((150 * patience)) || { why "the site saw no login"; return; }
  lobby_pages() { grep '"dir":"http"' "$run/exchange.jsonl" 2>/dev/null | grep -c '"path":"/lobby.aspx"'; }
  for _ in $(seq 1 $((100 * patience))); do [ "$(lobby_pages)" -gt 0 ] && break; sleep 0.1; done
  [ "$(lobby_pages)" -gt 0 ] || { why "the login brought no room directory"; return; }
  sleep 1  # the page is drawn
  # The first room link: the page view sits 297, 112 into the main window, the link 32, 83 into
  # it. A click the main window lost while it still settled is made again, as a person would.
  room_logins() { grep '"dir":"out"' "$run/exchange.jsonl" 2>/dev/null | grep '"type":261' | grep -c '"result":0,'; }
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" $((297 + 32)) $((112 + 83)) click 1
    for _ in $(seq 1 $((30 * patience))); do [ "$(room_logins)" -gt 0 ] && break; sleep 0.1; done
    [ "$(room_logins)" -gt 0 ] && break
  done
  [ "$(room_logins)" -gt 0 ] || { "$shot" "$run/no_room.png"; why "the room link brought no accepted room login"; return; }
  "$watch" "$client_pid" "$run/exchange.jsonl" "$sent_lines" "$after" \
    $([ "$mode" = term ] && echo "$term_at") >"$run/watch" 2>"$run/watch.err" &
  local watch_pid=$! perf_pid="" heap_pid=""
  if [ -n "$profile" ] && [ "$3" = longest-settle-1 ]; then
    perf record -t "$client_pid" -F 300 --call-graph dwarf,16384 -o "$profile/profile.perf" \
      >/dev/null 2>&1 &
    perf_pid=$!
  elif [ -n "$profile" ]; then
    (cd "$profile" && exec heaptrack -p "$client_pid") >"$profile/heaptrack.log" 2>&1 &
    heap_pid=$!
  fi
  room=$(wait_for_window_of_size 1024 736 $((50 * patience))) || { why "no room window appeared"; wait "$watch_pid"; return 1; }
  # Before the flood (it starts $flood_at s after the room login): the view as the room shows it,
  # and the client's resident memory by kind, to set against the same at the end (read from
  # /proc: nothing stops the client, whenever the flood begins).
  sleep 3
  "$shot" "$run/before.png" "$room"
  [ "$mode" = settle ] && memory_figures "$run" before
  wait "$watch_pid"
  if [ -n "$perf_pid" ]; then
    kill -INT "$perf_pid" 2>/dev/null
    wait "$perf_pid" 2>/dev/null
    perf report -i "$profile/profile.perf" --no-children --sort dso,symbol -g none 2>/dev/null |
      grep -v '^#' | grep '%' | head -60 >"$profile/profile.top.txt"
    # And each function with what it called (its share of the samples, callees included).
    perf report -i "$profile/profile.perf" --children --sort symbol -g none 2>/dev/null |
      grep -v '^#' | grep '%' | head -150 >"$profile/profile.inclusive.txt"
  fi
  grep -q '^first ' "$run/watch" || { why "no flood line was sent: $(tail -2 "$run/watch")"; return; }
  if [ "$mode" = term ]; then
    grep -q '^exited ' "$run/watch" || { why "SIGTERM: $(tail -1 "$run/watch")"; return; }
    wait "$client_pid" 2>/dev/null
    client_pid=""
    awk '$1 == "term" { t = $2 } $1 == "exited" { printf "exit_ms %.1f\n", $2 - t }' "$run/watch" >"$run/figures"
  else
    grep -q '^last ' "$run/watch" || { why "the flood did not end: $(grep -v '^s ' "$run/watch" | tail -2)"; return; }
    kill -0 "$client_pid" 2>/dev/null || { why "the client ended: $(tail -3 "$run/client.log")"; return; }
    "$shot" "$run/after.png" "$room" || { why "no screenshot of the room"; return; }
    local shown
    if [ "$kind" = longest ]; then
      shown=$("$count_colour" "$run/after.png" $view_box FF0000 80)
      [ "${shown:-0}" -gt 500 ] || { why "the flood's red lines are not in their view ($shown red pixels; $run/after.png)"; return; }
    else
      shown=$("$(dirname "$shot")/png_diff" "$run/before.png" "$run/after.png" $view_box)
      [ "${shown:-0}" -gt 500 ] || { why "the lines' view did not change ($shown pixels; $run/after.png)"; return; }
    fi
    # Where the memory is at the end of the watch: the kinds of resident memory, and the heap's
    # own count of the bytes it holds from the system and has in use (glibc's malloc_stats,
    # printed on the client's stderr, when gdb may attach: the watch is over).
    local anon heap_system="" heap_used=""
    anon=$(awk '/^Anonymous:/ { print $2 }' "/proc/$client_pid/smaps_rollup" 2>/dev/null)
    memory_figures "$run" end heap
    heap_system=$(memory_value "$run" end heap_system)
    heap_used=$(memory_value "$run" end heap_used)
    # The figures: the watch's samples from the first line to the end.
    awk -v shown="$shown" -v lines="$sent_lines" -v anon="${anon:-0}" -v heap_system="$heap_system" \
      -v heap_used="$heap_used" '
      $1 == "s" { n++; t[n] = $2; run[n] = $3; delay[n] = $4; rss[n] = $5; sent[n] = $6; others[n] = $7
                  stopped[n] = $8 }
      $1 == "first" { first = $2; first_i = n }
      $1 == "last" { last = $2; last_i = n }
      END {
        # Idle from sample i: in each 100 ms of the 0.5 s from it, under 5 ms of CPU and under
        # 50 ms waiting for a processor (a thread that could not run is not idle).
        settle = -1
        for (i = last_i; i <= n && settle < 0; i++) {
          ok = 1; j = i
          for (w = 1; w <= 5 && ok; w++) {
            k = j; while (k <= n && t[k] < t[j] + 100) k++
            if (k > n || run[k] - run[j] >= 5e6 || delay[k] - delay[j] >= 50e6) ok = 0
            j = k
          }
          if (ok) settle = t[i] - last
        }
        printf "settle_ms %.1f\n", settle < 0 ? -1 : settle
        # The time a thread of the client was stopped, from the sample before the first line
        # to the end of the watch.
        stopped_ms = 0
        for (i = (first_i > 1 ? first_i - 1 : 1); i < n; i++) if (stopped[i] > 0 || stopped[i + 1] > 0) stopped_ms += t[i + 1] - t[i]
        printf "stopped_ms %.1f\n", stopped_ms
        # How long the window thread waited for a processor over the same span, and the span.
        f = first_i > 1 ? first_i - 1 : 1
        printf "span_ms %.1f\n", t[n] - t[f]
        printf "waited_ms %.1f\n", (delay[n] - delay[f]) / 1e6
        printf "watched_ms %.1f\n", t[n] - last
        printf "flood_cpu_ms %.1f\n", (run[last_i] - run[first_i - 1 > 0 ? first_i - 1 : 1]) / 1e6
        printf "flood_delay_ms %.1f\n", (delay[last_i] - delay[first_i - 1 > 0 ? first_i - 1 : 1]) / 1e6
        printf "after_cpu_ms %.1f\n", (run[n] - run[last_i]) / 1e6
        printf "others_flood_cpu_ms %.1f\n", (others[last_i] - others[first_i - 1 > 0 ? first_i - 1 : 1]) / 1e6
        printf "others_after_cpu_ms %.1f\n", (others[n] - others[last_i]) / 1e6
        printf "rate %.1f\n", lines / ((last - first) / 1e3 + 0.001)
        before = rss[first_i - 1 > 0 ? first_i - 1 : 1]
        peak = 0; for (i = first_i; i <= n; i++) if (rss[i] > peak) peak = rss[i]
        printf "rss_before_mb %.1f\n", before / 1024
        printf "rss_peak_mb %.1f\n", peak / 1024
        printf "rss_growth_mb %.1f\n", (rss[n] - before) / 1024
        printf "rss_peak_growth_mb %.1f\n", (peak - before) / 1024
        printf "anon_mb %.1f\n", anon / 1024
        if (heap_system != "") printf "heap_system_mb %.1f\nheap_used_mb %.1f\n", heap_system / 1048576, heap_used / 1048576
        printf "shown %d\n", shown
      }' "$run/watch" >"$run/figures"
    # A stopped thread neither runs nor waits: its round's figures would read as idle.
    local stopped_ms
    stopped_ms=$(awk '$1 == "stopped_ms" { print $2 }' "$run/figures")
    awk -v s="$stopped_ms" 'BEGIN { exit !(s > 0) }' &&
      { why "a thread of the client was stopped (state T or t) for $stopped_ms ms between the flood's first line and the end of the watch"; return; }
    # Nor is one whose window thread waited for a processor most of the time: what it measured
    # is the machine's scheduler, not the client (a thread that could not run neither settles
    # nor is idle).
    local span_ms waited_ms
    span_ms=$(awk '$1 == "span_ms" { print $2 }' "$run/figures")
    waited_ms=$(awk '$1 == "waited_ms" { print $2 }' "$run/figures")
    awk -v w="$waited_ms" -v s="$span_ms" 'BEGIN { exit !(w > s / 2) }' &&
      { why "the window thread waited for a processor $waited_ms ms of the $span_ms ms from the flood's first line to the end of the watch"; return; }
    # Where the growth went: each kind of resident memory; beside it, at the end, what the heap
    # holds free and what the arena of the threads other than the window thread holds.
    local key
    for key in heap_free arena1_system; do
      local e
      e=$(memory_value "$run" end $key)
      [ -n "$e" ] && awk -v k="$key" -v e="$e" 'BEGIN { printf "%s_mb %.1f\n", k, e / 1048576 }' >>"$run/figures"
    done
    for key in rss_anon rss_file rss_shmem; do
      local b e
      b=$(memory_value "$run" before $key) e=$(memory_value "$run" end $key)
      [ -n "$b" ] && [ -n "$e" ] && awk -v k="$key" -v b="$b" -v e="$e" \
        'BEGIN { printf "%s_growth_mb %.1f\n", k, (e - b) / 1048576 }' >>"$run/figures"
    done
  fi
  # What heaptrack finds not freed after a kill is what the client held at the end.
  [ -n "$heap_pid" ] && { kill -KILL "$client_pid"; wait "$client_pid"; } 2>/dev/null
  stop_pid "$client_pid"
  client_pid=""
  stop_pid "$site_pid"
  site_pid=""
  if [ -n "$heap_pid" ]; then
    wait "$heap_pid" 2>/dev/null
    heaptrack_print -f "$(ls "$profile"/heaptrack.*.zst | head -1)" --print-leaks 1 \
      --print-peaks 0 --print-allocators 0 --print-temporary 0 --print-histogram 0 \
      --print-massif 0 --print-flamegraph 0 >"$profile/heap.txt" 2>&1
  fi
  return 0
}

[ "$option" = --busy ] && start_busy_loops
: >"$work/rounds"
for r in $(seq 1 "$rounds"); do
  order="longest short"
  [ $((r % 2)) = 0 ] && order="short longest"
  for mode in settle term; do
    [ -n "$profile" ] && [ "$mode" = term ] && continue
    for kind in $order; do
      [ -n "$profile" ] && [ "$kind" = short ] && continue
      name="$kind-$mode-$r"
      if one_round "$kind" "$mode" "$name"; then
        echo "$kind $mode $r $(tr '\n' ' ' <"$work/$name/figures")" >>"$work/rounds"
        echo "round $r $kind $mode: $(tr '\n' ' ' <"$work/$name/figures")($(cut -d' ' -f1-3 /proc/loadavg))" >&2
      else
        could_not_measure "round $r, $kind lines, $mode: $(cat "$work/$name/why" 2>/dev/null)"
        stop_pid "$client_pid"; client_pid=""
        stop_pid "$site_pid"; site_pid=""
        [ -n "${PLINOVO_BENCH_KEEP:-}" ] && cp -r "$work/$name" "$PLINOVO_BENCH_KEEP/" 2>/dev/null
      fi
      loads+=("$(cut -d' ' -f1 /proc/loadavg)")
    done
  done
done
stop_busy_loops
[ -n "${PLINOVO_BENCH_KEEP:-}" ] && cp -r "$work"/*-settle-* "$PLINOVO_BENCH_KEEP/" 2>/dev/null

loops="no busy loops"
[ "$option" = --busy ] && loops="two busy loops per core"
load_range=$(printf '%s\n' "${loads[@]}" | sort -n | sed -n '1p;$p' | paste -sd- -)
echo "long-line flood on the real client, kind $chat_kind (${kind_names[$chat_kind]}): $lines lines at $rate a second (nominal) from each of $members member(s) at once, $rounds rounds, longest and short lines taking turns, $loops (1-minute load $load_range)"
awk -v nominal=$((rate * members)) -v smoke="$([ "$option" != --busy ] && [ "$option" != "" ] && echo 1)" '
  function show(a, n, unit,   i, j, x, med) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
    med = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    worst = a[n]
    return sprintf("median %8.1f (%.1f-%.1f, n %d) %s", med, a[1], a[n], n, unit)
  }
  {
    kind = $1; mode = $2
    for (i = 4; i < NF; i += 2) { v[kind, mode, $i, ++c[kind, mode, $i]] = $(i + 1) }
  }
  function figure(kind, mode, key, unit,   n, a, k) {
    n = c[kind, mode, key]
    for (k = 1; k <= n; k++) a[k] = v[kind, mode, key, k]
    measured = n
    return n ? show(a, n, unit) : "not measured"
  }
  function goal(label, key, mode, unit, limit, lines,   s, unsettled, k) {
    if (lines == "") lines = "longest"
    s = figure(lines, mode, key, unit)
    if (!measured && smoke) { printf "  %-46s not measured in this run\n", label; return }
    if (!measured) { printf "@unmeasured|%s: no round of the %s lines measured it\n", label, lines; return }
    unsettled = 0
    if (key == "settle_ms") for (k = 1; k <= c[lines, mode, key]; k++) if (v[lines, mode, key, k] < 0) unsettled++
    if (unsettled) s = s sprintf(" (%d rounds not idle by the end of the watch: -1)", unsettled)
    if (smoke) { printf "  %-46s %s (no goal judged in this run)\n", label, s; return }
    printf "@goal|  %-46s %s|<= %s %s|the highest of %d rounds (every one)|%d\n", label, s, limit, unit,
      measured, !unsettled && worst <= limit
  }
  END {
    print "  subject: the longest lines"
    goal("last line to an idle window thread", "settle_ms", "settle", "ms", 2000)
    goal("VmRSS growth, first line to the end", "rss_growth_mb", "settle", "MB", 30)
    goal("VmRSS growth, first line to its highest", "rss_peak_growth_mb", "settle", "MB", 30)
    goal("SIGTERM to the process ended", "exit_ms", "term", "ms", 1000)
    n_rows = split("flood_cpu_ms|window thread CPU during the flood|ms;flood_delay_ms|its run delay during the flood|ms;after_cpu_ms|its CPU from the last line to the end|ms;others_flood_cpu_ms|CPU of the other threads during the flood|ms;others_after_cpu_ms|theirs from the last line to the end|ms;rate|lines sent a second (nominal " nominal ")|/s;rss_before_mb|VmRSS at the first line|MB;rss_peak_mb|VmRSS at its highest|MB;anon_mb|anonymous memory at the end|MB;heap_system_mb|malloc: bytes held from the system at the end|MB;heap_used_mb|malloc: bytes in use at the end|MB;heap_free_mb|malloc: free bytes held at the end|MB;arena1_system_mb|malloc: second arena held at the end|MB;rss_anon_growth_mb|from before the flood: anonymous memory|MB;rss_file_growth_mb|from before the flood: file pages|MB;rss_shmem_growth_mb|from before the flood: shared memory|MB;watched_ms|watched after the last line|ms;shown|flood pixels in the view at the end|px", rows2, ";")
    for (r = 1; r <= n_rows; r++) {
      split(rows2[r], f, "|")
      printf "  %-48s %s\n", f[2], figure("longest", "settle", f[1], f[3])
    }
    print "  reference: the same flood of short lines"
    # What waits when a flood of short lines ends goes as that of long lines does.
    goal("short lines: last line to an idle window thread", "settle_ms", "settle", "ms", 2000, "short")
    split("rss_growth_mb|VmRSS growth, first line to the end|MB;rss_peak_growth_mb|VmRSS growth, first line to its highest|MB;exit_ms|SIGTERM to the process ended|ms", refs, ";")
    for (r = 1; r <= 3; r++) {
      split(refs[r], f, "|")
      s = figure("short", f[1] == "exit_ms" ? "term" : "settle", f[1], f[3])
      unsettled = 0
      if (f[1] == "settle_ms") for (k = 1; k <= c["short", "settle", f[1]]; k++) if (v["short", "settle", f[1], k] < 0) unsettled++
      if (unsettled) s = s sprintf(" (%d rounds not idle by the end of the watch: -1)", unsettled)
      printf "  %-48s %s\n", f[2], s
    }
    for (r = 1; r <= n_rows; r++) {
      split(rows2[r], f, "|")
      if (f[1] == "shown") f[2] = "pixels of the view changed by the flood"
      printf "  %-48s %s\n", f[2], figure("short", "settle", f[1], f[3])
    }
  }' "$work/rounds" >"$work/figures"
goal_lines_from "$work/figures"
goals_finish
