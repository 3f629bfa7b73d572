#!/usr/bin/env bash
# The real client in a room of the test site after a burst of gift records: what the window thread
# costs once the burst has ended and nothing new arrives.
#
# Each round starts the test site (its room 77 without performers on the mikes, whose video would
# keep the window thread busy whatever the gifts did) on a private Xvfb display, starts the client
# as scripts/run does, logs the site's first demo account in through the X server, clicks the
# lobby's first room link and waits for the room's window. Eight seconds after the room login the
# site pushes <count> gift records (100,000 unless asked) at <rate> a second (10,000) from its
# scripted members to scripted member 6000001. flood_watch reads the window thread's scheduler
# counts every 10 ms until <after> seconds (60) after the last record.
#
# Subject: gift 654, a gift that waits in the room's gift queue and whose steps write no line, as
# any queued gift's steps do once prop lines are folded away. Reference: gift 202, announced at
# once (its lines go to the chat views, whose queue shows or drops them) and never queued. The two
# take turns, the order alternating from round to round.
#
# Figure: the window thread's CPU a second from 10 s after the last record to the end of the watch
# (the reference's lines are shown or dropped within the first seconds), beside it the highest 5 s
# of that span, its CPU during the burst and its run delay. A round in which the site did not send
# every record, the client ended, a thread of the client was stopped, or the window thread waited
# for a processor more than half of the span is not measured; the reference's lines must have
# changed the public view.
#
# Goal, judged at the median: the subject's CPU a second after the burst beyond the reference's
# <= 1 ms (the idle goal of a still window: what a burst leaves behind costs no more than the same
# room after a burst of gifts that never waited). Each round's pair is the subject's figure less
# the reference's of the same round. The room's own cost a second (the reference) is printed
# without a goal. Goals and exit status as bench/common/goal_report.sh gives them.
#
#   gift_burst_idle_bench.sh <build folder> <site data folder> [rounds, >= 5] [--busy]
#                            [--count N] [--rate N] [--after seconds]
set -uo pipefail
here=$(dirname "$0")
. "$here/../../tests/e2e/x_desktop.sh"
. "$here/../common/goal_report.sh"

usage() {
  echo "usage: $0 <build folder> <site data folder> [rounds] [--busy] [--count N] [--rate N] [--after seconds]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
build=$(cd "$1" && pwd) site_data=$(cd "$2" && pwd) rounds=5 option="" count=100000 rate=10000 after=60
shift 2
while [ $# -gt 0 ]; do
  case $1 in
    --busy) option=$1 ;;
    --count) [[ ${2:-} =~ ^[0-9]+$ ]] || usage; count=$2; shift ;;
    --rate) [[ ${2:-} =~ ^[0-9]+$ ]] || usage; rate=$2; shift ;;
    --after) [[ ${2:-} =~ ^[0-9]+$ ]] && [ "$2" -ge 20 ] || usage; after=$2; shift ;;
    *) [[ $1 =~ ^[0-9]+$ ]] || usage; rounds=$1 ;;
  esac
  shift
done
[ "$rounds" -ge 5 ] || rounds=5
plinovo=$build/app/Plinovo sitesim=$build/tools/sitesim/sitesim
shot=$build/tests/e2e/x11_screenshot watch=$build/bench/app/flood_watch
diff_png=$build/tests/e2e/png_diff
subject_gift=654 reference_gift=202 receiver=6000001 burst_at=8 settle_s=10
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
fail() { could_not_measure "gift burst idle bench: $*"; goals_finish; }
for program in "$plinovo" "$sitesim" "$shot" "$watch" "$diff_png"; do
  [ -x "$program" ] || fail "no $program (build Plinovo, sitesim, x11_screenshot, png_diff and flood_watch)"
done
start_xvfb 291 330
# The room without its performers: their pictures and tones are no part of an idle room.
sed 's/ mikes="[0-9,]*"//' "$site_data/site.xml" >"$work/site.xml"
# The public chat view (window coordinates, as x y width height).
public_view="242 67 515 395"

# One round of gift $1 in $work/$2; its figures as "key value" lines in $work/$2/figures, false
# (with the reason in $work/$2/why) when it could not measure.
one_round() {
  local gift=$1 run="$work/$2" window login room account password
  mkdir -p "$run"
  why() { echo "$*" >"$run/why"; return 1; }
  cat >"$run/scenario.json" <<EOF
{"resources": {"pack": "none"}, "room": {"members": 20},
 "pushes": [{"server": "room", "at": $burst_at, "type": 274, "kind": $gift, "count": $count,
             "rate": $rate, "target": $receiver}]}
EOF
  "$sitesim" --site "$work/site.xml" --files "$site_data/files" --no-bots \
    --scenario "$run/scenario.json" --state "$run/site.state" --log "$run/exchange.jsonl" \
    2>"$run/sitesim.err" &
  site_pid=$! site_run=$run
  local site_why
  site_why=$(wait_for_site_ready) || { why "$site_why"; return; }
  start_e2e_client "$run"
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Plinovo" 2>/dev/null | head -1)
  [ -n "$window" ] || { why "no main window appeared"; return; }
  login=$(wait_for_window_of_size 404 330 $((100 * patience))) || { why "no login dialog appeared"; return; }
  click_maximise_until_width 800
  read -r account password _ < <("$sitesim" --site "$work/site.xml" --demo-accounts | head -1)
  log_in_through_x "$window" "$login" "$account" "$password"
  wait_for_accepted_login "$run/exchange.jsonl" $((150 * patience)) || { why "the site saw no login"; return; }
  lobby_pages() { grep '"dir":"http"' "$run/exchange.jsonl" 2>/dev/null | grep -c '"path":"/lobby.aspx"'; }
  for _ in $(seq 1 $((100 * patience))); do [ "$(lobby_pages)" -gt 0 ] && break; sleep 0.1; done
  [ "$(lobby_pages)" -gt 0 ] || { why "the login brought no room directory"; return; }
  sleep 1  # the page is drawn
  room_logins() { grep '"dir":"out"' "$run/exchange.jsonl" 2>/dev/null | grep '"type":261' | grep -c '"result":0,'; }
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" $((297 + 32)) $((112 + 83)) click 1
    for _ in $(seq 1 $((30 * patience))); do [ "$(room_logins)" -gt 0 ] && break; sleep 0.1; done
    [ "$(room_logins)" -gt 0 ] && break
  done
  [ "$(room_logins)" -gt 0 ] || { why "the room link brought no accepted room login"; return; }
  "$watch" --type 274 "$client_pid" "$run/exchange.jsonl" "$count" "$after" >"$run/watch" 2>"$run/watch.err" &
  local watch_pid=$!
  room=$(wait_for_window_of_size 1024 736 $((50 * patience))) || { why "no room window appeared"; wait "$watch_pid"; return 1; }
  sleep 3
  "$shot" "$run/before.png" "$room"
  wait "$watch_pid"
  grep -q '^last ' "$run/watch" || { why "the site did not send every record: $(grep -v '^s ' "$run/watch" | tail -2)"; return; }
  kill -0 "$client_pid" 2>/dev/null || { why "the client ended: $(tail -3 "$run/client.log")"; return; }
  "$shot" "$run/after.png" "$room" || { why "no screenshot of the room"; return; }
  local changed
  changed=$("$diff_png" "$run/before.png" "$run/after.png" $public_view)
  awk -v s="$settle_s" -v changed="${changed:-0}" -v count="$count" '
    $1 == "s" { n++; t[n] = $2; run[n] = $3; delay[n] = $4; stopped[n] = $8 }
    $1 == "first" { first_i = n }
    $1 == "last" { last = $2; last_i = n }
    END {
      a = 0
      for (i = last_i; i <= n; i++) if (t[i] >= last + s * 1000) { a = i; break }
      if (!a || t[n] - t[a] < 5000) { print "span_ms 0"; exit }
      printf "idle_ms_per_s %.3f\n", (run[n] - run[a]) / 1e6 / ((t[n] - t[a]) / 1e3)
      # The highest whole 5 s of the span.
      worst = 0
      for (i = a; i <= n; i++) {
        for (j = i; j <= n && t[j] < t[i] + 5000; j++);
        if (j > n) break
        x = (run[j] - run[i]) / 1e6 / ((t[j] - t[i]) / 1e3); if (x > worst) worst = x
      }
      printf "worst_5s_ms_per_s %.3f\n", worst
      printf "span_ms %.1f\n", t[n] - t[a]
      printf "span_waited_ms %.1f\n", (delay[n] - delay[a]) / 1e6
      f = first_i > 1 ? first_i - 1 : 1
      printf "burst_cpu_ms %.1f\n", (run[last_i] - run[f]) / 1e6
      printf "burst_s %.2f\n", (t[last_i] - t[f]) / 1e3
      printf "rate %.0f\n", count / ((t[last_i] - t[f]) / 1e3 + 0.001)
      st = 0; for (i = f; i <= n; i++) if (stopped[i] > 0) st++
      printf "stopped_samples %d\n", st
      printf "public_view_changed_px %d\n", changed
    }' "$run/watch" >"$run/figures"
  awk '$1 == "span_ms" && $2 > 0 { ok = 1 } END { exit !ok }' "$run/figures" ||
    { why "the watch ended less than $((settle_s + 5)) s after the last record"; return; }
  awk '$1 == "stopped_samples" && $2 > 0 { bad = 1 } END { exit !bad }' "$run/figures" &&
    { why "a thread of the client was stopped during the watch"; return; }
  awk '$1 == "span_ms" { s = $2 } $1 == "span_waited_ms" { w = $2 } END { exit !(w > s / 2) }' "$run/figures" &&
    { why "the window thread waited for a processor more than half the span"; return; }
  if [ "$gift" = "$reference_gift" ]; then
    [ "${changed:-0}" -gt 500 ] || { why "the reference's gift lines did not reach the public view ($changed pixels)"; return; }
  fi
  stop_pid "$client_pid"; client_pid=""
  stop_pid "$site_pid"; site_pid=""
  return 0
}

[ "$option" = --busy ] && start_busy_loops
: >"$work/rounds"
loads=()
for r in $(seq 1 "$rounds"); do
  order="$subject_gift $reference_gift"
  [ $((r % 2)) = 0 ] && order="$reference_gift $subject_gift"
  for gift in $order; do
    name="gift$gift-$r"
    if one_round "$gift" "$name"; then
      echo "$r $gift $(tr '\n' ' ' <"$work/$name/figures")" >>"$work/rounds"
      echo "round $r gift $gift: $(tr '\n' ' ' <"$work/$name/figures")($(cut -d' ' -f1-3 /proc/loadavg))" >&2
    else
      could_not_measure "round $r, gift $gift: $(cat "$work/$name/why" 2>/dev/null)"
      stop_pid "$client_pid"; client_pid=""
      stop_pid "$site_pid"; site_pid=""
    fi
    [ -n "${PLINOVO_BENCH_KEEP:-}" ] && cp -r "$work/$name" "$PLINOVO_BENCH_KEEP/" 2>/dev/null
    loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  done
done
stop_busy_loops

loops="no busy loops"
[ "$option" = --busy ] && loops="two busy loops per core"
load_range=$(printf '%s\n' "${loads[@]}" | sort -n | sed -n '1p;$p' | paste -sd- -)
echo "gift burst on the real client: $count gift records at $rate a second (nominal) to a member of the room, watched $after s after the last, the figure from ${settle_s} s after it; $rounds rounds, gift $subject_gift (queued, steps writing no line) and gift $reference_gift (announced at once) taking turns, $loops (1-minute load $load_range)"
awk -v subject=$subject_gift -v reference=$reference_gift -v nominal=$rate '
  function sort(a, n,   i, j, x) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x } }
  function med(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  function show(g, key, unit,   n, a, k) {
    n = 0; for (k = 1; k <= c[g, key]; k++) a[++n] = v[g, key, k]
    if (!n) return "not measured"
    sort(a, n)
    return sprintf("median %.2f (%.2f to %.2f, n %d) %s", med(a, n), a[1], a[n], n, unit)
  }
  {
    r = $1; g = $2
    for (i = 3; i < NF; i += 2) { v[g, $i, ++c[g, $i]] = $(i + 1); by_round[r, g, $i] = $(i + 1) }
    rounds[r] = 1
  }
  END {
    n = 0
    for (r in rounds) if ((r, subject, "idle_ms_per_s") in by_round && (r, reference, "idle_ms_per_s") in by_round)
      excess[++n] = by_round[r, subject, "idle_ms_per_s"] - by_round[r, reference, "idle_ms_per_s"]
    if (n < 5) printf "@unmeasured|the burst'"'"'s excess over the reference: %d rounds with both measured, 5 needed\n", n
    else {
      sort(excess, n)
      printf "@goal|  %-52s median %.2f (%.2f to %.2f, n %d) ms a second|<= 1 ms a second|the median of %d rounds|%d\n",
        "window thread after the burst, subject less reference", med(excess, n), excess[1], excess[n], n, n, med(excess, n) <= 1
    }
    split("idle_ms_per_s|window thread CPU after the burst|ms a second;worst_5s_ms_per_s|its highest 5 s after the burst|ms a second;burst_cpu_ms|its CPU during the burst|ms;burst_s|the burst lasted|s;rate|records sent a second (nominal " nominal ")|/s;span_waited_ms|its run delay after the burst|ms", rows, ";")
    for (gi = 1; gi <= 2; gi++) {
      g = gi == 1 ? subject : reference
      printf "  %s: gift %s\n", gi == 1 ? "subject" : "reference", g
      for (k = 1; k in rows; k++) {
        split(rows[k], f, "|")
        printf "    %-50s %s\n", f[2], show(g, f[1], f[3])
      }
    }
  }' "$work/rounds" >"$work/figures"
goal_lines_from "$work/figures"
goals_finish
