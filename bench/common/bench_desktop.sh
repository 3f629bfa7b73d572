# What the benches that run the client on a display share: a private Xvfb display, the test site,
# busy loops beside the measurement, and stopping all of it by process id (the display itself
# starts through tests/e2e/x_desktop.sh's start_xvfb, sourced first). Source it after
# setting `work` (a scratch folder the caller removes) and defining `fail`; the caller's EXIT
# trap calls bench_stop_all after stopping its own programs.

xvfb_pid="" site_pid="" busy_pids=()

# Stops process $1 (TERM, then KILL after five seconds) when it still runs.
stop_pid() {
  local pid=$1
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
}

# Waits until the test site running as site_pid has written "ready=1" last in its state file
# (site_run/site.state), the sign that every listener is up. Reading its site file and starting
# its servers took over 10 s beside busy loops: the wait is bounded at two minutes, and ends at
# once when the site has ended. False, with the reason printed, when it did not get ready.
wait_for_site_ready() {
  local stat
  for _ in $(seq 1 1200); do
    [ "$(site_value ready)" = 1 ] && return 0
    # Gone, or a zombie not reaped yet (which kill -0 would take for running).
    stat=$(cat "/proc/$site_pid/stat" 2>/dev/null)
    if [ -z "$stat" ] || [[ ${stat##*) } == [ZX]* ]]; then
      echo "the test site ended before it was ready: $(tail -3 "$site_run/sitesim.err" 2>/dev/null)"
      return 1
    fi
    sleep 0.1
  done
  echo "the test site did not get ready in 120 s"
  return 1
}

# Starts the test site from site data folder $1 with its run files in folder $2 (created) and
# waits until it is ready; the site runs as site_pid, `site_value key` reads its state file.
start_test_site() {
  local data=$1
  site_run=$2
  mkdir -p "$site_run"
  # The site offers no resource pack: the client would unpack it into the build's program folder.
  echo '{"resources":{"pack":"none"}}' >"$site_run/scenario.json"
  "$sitesim" --site "$data/site.xml" --files "$data/files" --no-bots \
    --scenario "$site_run/scenario.json" --state "$site_run/site.state" \
    --log "$site_run/exchange.jsonl" 2>"$site_run/sitesim.err" &
  site_pid=$!
  local why
  why=$(wait_for_site_ready) || fail "$why"
}
site_value() { sed -n "s/^$1=//p" "$site_run/site.state" 2>/dev/null; }

# Starts two busy loops per core (processes that spin until stopped).
start_busy_loops() {
  local i
  for i in $(seq 1 $(($(nproc) * 2))); do
    (while :; do :; done) &
    busy_pids+=($!)
  done
}
stop_busy_loops() {
  local pid
  for pid in "${busy_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  busy_pids=()
}

# Stops the busy loops, the test site and Xvfb.
bench_stop_all() {
  stop_busy_loops
  stop_pid "$site_pid"
  stop_pid "$xvfb_pid"
  site_pid="" xvfb_pid=""
}
