#!/usr/bin/env bash
# The sitesim program as scripts and people use it: started with a state file, stopped with
# SIGTERM (as a run script's exit does), it keeps the state file marked "ready=0" with its ports,
# and a second run with --ports-from that file comes back on the same ports and marks it ready.
# Everything it started is stopped by process id.
#
#   sitesim_stop_test.sh <sitesim> <site file>
set -uo pipefail
sitesim=$1 site=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/sitesim_stop.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; wait "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "sitesim_stop_test: $*" >&2; [ -f "$work/err" ] && cat "$work/err" >&2; exit 1; }
value() { sed -n "s/^$1=//p" "$work/state" 2>/dev/null; }

# Starts the site with the given extra arguments and waits (at most 60 s) until it is ready;
# false when it ended instead.
start() {
  "$sitesim" --site "$site" --no-bots --state "$work/state" --log "$work/log" "$@" 2>"$work/err" &
  pid=$!
  for _ in $(seq 1 600); do
    [ "$(value ready)" = 1 ] && [ "$(value pid)" = "$pid" ] && return 0
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; pid=""; return 1; }
    sleep 0.1
  done
  fail "the site did not get ready"
}
# Stops it with SIGTERM and waits (at most 60 s) for it to end with 0.
stop() {
  kill -TERM "$pid"
  wait "$pid"
  local status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "the site ended with $status on SIGTERM"
}

start || fail "the site did not start"
ports="$(value site_query_port) $(value http_port) $(value lobby_ports) $(value room_port)"
stop
[ -f "$work/state" ] || fail "SIGTERM removed the state file"
[ "$(value ready)" = 0 ] || fail "the stopped site's state file says ready=$(value ready)"

# Tests running beside this one connect out from ports of the same range the site's listening
# ports came from: one may hold a freed port for a moment. Only that is tried again.
for attempt in 1 2 3 4 5; do
  start --ports-from "$work/state" && break
  grep -q "cannot listen" "$work/err" && [ "$attempt" -lt 5 ] || fail "the site did not start again"
  sleep 1
done
again="$(value site_query_port) $(value http_port) $(value lobby_ports) $(value room_port)"
[ "$again" = "$ports" ] || fail "ports after the restart: $again, before: $ports"
stop
echo "sitesim_stop_test: the state file survived SIGTERM and the site came back on $ports"
