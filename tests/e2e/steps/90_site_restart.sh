# The site goes away while the client sits in the room and comes back a few seconds later on the
# same ports (sitesim --ports-from its own state file). The client stays up and shows the outage
# (screenshots of the room and of the whole screen while the site is away, and the room header's
# state words, which follow the connection); once the site is back it logs in again and enters
# the room again, which the restarted site sees as one more accepted room login (a screenshot
# of the room after that). The room's window may be a new one then: $room names it for the
# steps after this one.
restart_logins() { grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":261' | grep -c '"result":0,'; }
restart_before=$(restart_logins)
kill -KILL "$site_pid" 2>/dev/null
wait "$site_pid" 2>/dev/null
site_pid=""
# The room notices the closed connection at once and says so two seconds later: its header's
# words change then (waited for, however slow the machine; judged below).
restart_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
restart_words_gone() {
  [ "$("$(dirname "$shot")/png_diff" "$out/room_chat.png" "$1" $((restart_width - 67)) 42 25 20)" -gt 20 ]
}
shot_until "$out/site_away_room.png" "$room" restart_words_gone "$out/site_away_room.png" ||
  [ -s "$out/site_away_room.png" ] || fail "no screenshot of the room while the site was away"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended when the site went away: $(cat "$work/client.log")"
"$shot" "$out/site_away.png" || fail "no screenshot of the screen while the site was away"
echo "e2e: site killed with the client in the room; screenshots $out/site_away_room.png, $out/site_away.png"
# The room header's state (the label "状态：" 115 in from the host window's right, 42 down, the
# light, then the words from 67 in to 42 in from the right, 20 high) says the room is not
# connected in words too: they differ from the words of the connected room (the chat step's
# screenshot of the same window).
"$(dirname "$shot")/png_crop" "$out/site_away_room.png" $((restart_width - 115)) 42 100 20 4 \
  "$out/site_away_header.png" || fail "no picture of the room header's state"
"$(dirname "$shot")/png_crop" "$out/room_chat.png" $((restart_width - 115)) 42 100 20 4 \
  "$out/room_online_header.png" || fail "no picture of the room header's state"
restart_words=$("$(dirname "$shot")/png_diff" "$out/room_chat.png" "$out/site_away_room.png" \
  $((restart_width - 67)) 42 25 20)
echo "e2e: room header state while the site is away: $restart_words pixels of the words changed; pictures $out/room_online_header.png, $out/site_away_header.png"
[ "${restart_words:-0}" -gt 20 ] ||
  fail "the room header's words still say the room is online while the site is away (pictures: $out/room_online_header.png, $out/site_away_header.png)"

mv "$work/site.state" "$work/site.state.before"
# The restarted site's exchange log continues the file, its times counted from its own start.
restart_log_from=$(($(wc -l <"$work/exchange.jsonl") + 1))
restart_start_ms=$(date +%s%3N)
"$sitesim" --site "$site_data/site.xml" --files "$site_data/files" --no-bots \
  --scenario "$work/scenario.json" --ports-from "$work/site.state.before" \
  --state "$work/site.state" --log "$work/exchange.jsonl" 2>"$work/sitesim_again.err" &
site_pid=$!
for _ in $(seq 1 $((100 * patience))); do
  [ "$(state_value ready)" = 1 ] && break
  kill -0 "$site_pid" 2>/dev/null || { cat "$work/sitesim_again.err" >&2; fail "the test site did not start again on its ports"; }
  sleep 0.1
done
[ "$(state_value ready)" = 1 ] || fail "the test site did not get ready again"
[ "$(state_value lobby_ports)" = "$(sed -n 's/^lobby_ports=//p' "$work/site.state.before")" ] ||
  fail "the test site came back on other ports"

# The lobby tries again a few seconds apart while the site is away, logs in again once it is
# back, and the room asks to be entered again.
restart_ready_ms=$(date +%s%3N)
restart_back=""
for _ in $(seq 1 1500); do
  [ "$(restart_logins)" -gt "$restart_before" ] && { restart_back=1; break; }
  sleep 0.1
done
if [ -z "$restart_back" ]; then
  "$shot" "$out/site_back_failed.png"
  tail -n 20 "$work/exchange.jsonl" >&2
  fail "the room was not entered again after the site came back (screen: $out/site_back_failed.png)"
fi
restart_room=$(wait_for_room_window)
[ -n "$restart_room" ] || { "$shot" "$out/site_back_failed.png"; fail "no room window after the site came back (screen: $out/site_back_failed.png)"; }
room=$restart_room
restart_ms=$(($(date +%s%3N) - restart_ready_ms))
# The room's media address is asked for again and the connection watch (every 5 s) looks again:
# the header's words come back (waited for, however slow the machine), and the room is entered
# no second time in the while: a second entry would come from that watch's pass.
restart_words_back() {
  [ "$("$(dirname "$shot")/png_diff" "$out/room_chat.png" "$1" $((restart_width - 67)) 42 25 20)" -le 5 ]
}
shot_until "$out/site_back.png" "$room" restart_words_back "$out/site_back.png"
"$(dirname "$shot")/png_crop" "$out/site_back.png" $((restart_width - 115)) 42 100 20 4 \
  "$out/site_back_header.png" || fail "no picture of the room header's state"
restart_words=$("$(dirname "$shot")/png_diff" "$out/room_chat.png" "$out/site_back.png" \
  $((restart_width - 67)) 42 25 20)
echo "e2e: room header state with the site back: $restart_words pixels of the words differ from before the outage; picture $out/site_back_header.png"
[ "${restart_words:-0}" -le 5 ] ||
  fail "the room header's words did not come back with the site (pictures: $out/room_online_header.png, $out/site_back_header.png)"
[ "$(restart_logins)" -eq $((restart_before + 1)) ] ||
  fail "the room was entered $(($(restart_logins) - restart_before)) times after the site came back, not once"
echo "e2e: site back on its ports, logged in and the room entered again (once) ${restart_ms} ms after the site was ready; screenshot $out/site_back.png"
