#!/usr/bin/env bash
# Runs the benchmarks as bench/README.md gives them, one after another, each beside two busy
# loops per core: the benches that start their own (the display benches and those given
# --busy) start them, the others get two a core from here for as long as they run. The soak
# is left out (half an hour, no busy loops: run it by hand). Each run's output goes to
# <log folder>/<bench>.<run>.txt; one line per run is printed with its exit status (1: a goal
# it printed was missed; 2: something a goal needs could not be measured; see
# bench/common/GoalReport.h) and the load average at its end. Everything started here is stopped
# by process id.
#
#   bench/run_all.sh <release build folder> <log folder> [runs, default 3] [bench names...]
set -uo pipefail

build=$(cd "$1" && pwd) logs=$2 runs=${3:-3}
shift 3 2>/dev/null || shift $#
source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)

loop_pids=()
start_loops() {
  local i
  for i in $(seq 1 $(($(nproc) * 2))); do
    (while :; do :; done) &
    loop_pids+=($!)
  done
}
stop_loops() {
  local pid
  for pid in "${loop_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  loop_pids=()
}
trap stop_loops EXIT

# name, whether the loops come from here (own / here), and the command from the build folder.
benches=(
  "kycom_msg_codec_bench|here|bench/kycom/kycom_msg_codec_bench"
  "kycom_bench|here|bench/kycom/kycom_bench"
  "kyupdate_heavy_download_bench|here|bench/kyupdate/kyupdate_heavy_download_bench"
  "lobby_zone_update_bench|own|bench/app/lobby_zone_update_bench --busy"
  "members_bench|own|bench/members/members_bench --busy"
  "chat_view_bench|own|bench/chat/chat_view_bench --busy"
  "html_page_bench|own|bench/html/html_page_bench --busy"
  "picture_shrink_bench|own|bench/pictures/picture_shrink_bench --busy"
  "picture_decode_bench|own|bench/pictures/picture_decode_bench --busy"
  "room_chat_flood_bench|here|bench/room/room_chat_flood_bench"
  "cpu_clock_floor|own|bench/room/cpu_clock_floor --busy 20 5"
  "room_session_bench|own|bench/room/room_session_bench --busy"
  "room_chat_flood_shown_bench|own|bench/room/room_chat_flood_shown_bench"
  "media_slots_bench|own|bench/media/media_slots_bench"
  "startup_bench|own|$source/bench/startup/startup_bench.sh app/Plinovo tools/sitesim/sitesim bench/startup/startup_sdl_window $source/data/sitesim"
  "idle_bench|own|$source/bench/idle/idle_bench.sh app/Plinovo tools/sitesim/sitesim bench/idle/idle_sdl_window $source/data/sitesim"
  "long_line_flood_bench|own|$source/bench/app/long_line_flood_bench.sh . $source/data/sitesim 5 --busy"
  "gift_burst_idle_bench|own|$source/bench/app/gift_burst_idle_bench.sh . $source/data/sitesim 5 --busy"
)

# True when bench $1 is among the names asked for ($2...), or none were asked for.
chosen() {
  local want
  [ $# -eq 1 ] && return 0
  for want in "${@:2}"; do [ "$want" = "$1" ] && return 0; done
  return 1
}

cd "$build" || exit 2
status=0
for run in $(seq 1 "$runs"); do
  for entry in "${benches[@]}"; do
    IFS='|' read -r name loops command <<<"$entry"
    chosen "$name" "$@" || continue
    [ "$loops" = here ] && start_loops
    # shellcheck disable=SC2086 # the command is split into its words on purpose
    $command >"$logs/$name.$run.txt" 2>&1
    rc=$?
    stop_loops
    [ "$rc" = 0 ] || status=1
    printf '%-30s run %d: exit %d, %s\n' "$name" "$run" "$rc" \
      "$(awk '{ printf "load %s %s %s", $1, $2, $3 }' /proc/loadavg)"
  done
done
exit "$status"
