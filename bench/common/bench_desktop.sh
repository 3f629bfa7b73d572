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
  for _ in $(seq 1 100); do [ "$(site_value ready)" = 1 ] && break; sleep 0.1; done
  [ "$(site_value ready)" = 1 ] || fail "the test site did not get ready"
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
