# A gift from the gift panel: a double click on a performer's row in the member panel makes him
# the gift recipient, a click on the "掌声" gift (the third of the first tab, one coin, announced in
# the chat views) sends it with the count box's first preset. The site must receive the gift
# request for that performer and send the gift notification back; then the gift line shows in
# the chat views. The room window lies 5 pixels into its host window's client area and 65 down,
# and ends 5 pixels before its right and bottom edges. The member panel is 250 wide, 4 from the
# room's right edge, its rows (20 high) 25 below its top (1 below the room's top); the gift
# panel is as wide, 395 above the room's bottom, its grid (46 x 52 cells) 26 below its top.
gift_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
gift_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
gift_room_right=$((gift_width - 5))
gift_room_bottom=$((gift_height - 5))
gift_panel_left=$((gift_room_right - 4 - 250))
gift_panel_top=$((gift_room_bottom - 395))
gift_requests() { grep '"dir":"in"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":274' | grep -c '"prop":103'; }
gift_requests_before=$(gift_requests)

xdotool windowraise "$room"
xdotool windowfocus "$room"
# A double click on a performer in the members list makes him the gift recipient; a single
# click only picks the chat partner.
name_gift_recipient "$gift_panel_left" "$gift_panel_top" "$work/gift_recipient.png"
xdotool mousemove --window "$room" $((gift_panel_left + 1 + 2 * 46 + 23)) $((gift_panel_top + 26 + 26))
"$shot" "$out/room_before_gift.png" "$room" || fail "no screenshot before the gift"
xdotool click 1

gift_line=""
for _ in $(seq 1 $((50 * patience))); do
  [ "$(gift_requests)" -gt "$gift_requests_before" ] && {
    gift_line=$(grep '"dir":"in"' "$work/exchange.jsonl" | grep '"type":274' | grep '"prop":103' | tail -n 1)
    break
  }
  sleep 0.1
done
if [ -z "$gift_line" ]; then
  "$shot" "$out/room_gift_failed.png" "$room"
  fail "a click on a gift sent no gift request to the site (screen: $out/room_gift_failed.png)"
fi
gift_target=$(printf '%s' "$gift_line" | sed -n 's/.*"target_id":\([0-9]*\).*/\1/p')
gift_sender=$(printf '%s' "$gift_line" | sed -n 's/.*"user_id":\([0-9]*\).*/\1/p')
echo "e2e: gift request from $gift_sender to $gift_target: $gift_line"
gift_back=""
for _ in $(seq 1 $((50 * patience))); do
  if grep '"dir":"out"' "$work/exchange.jsonl" | grep '"type":274' |
     grep "\"from\":$gift_sender[,}]" | grep -q "\"to\":$gift_target[,}]"; then
    gift_back=1
    break
  fi
  sleep 0.1
done
if [ -z "$gift_back" ]; then
  "$shot" "$out/room_gift_failed.png" "$room"
  tail -n 5 "$work/exchange.jsonl" >&2
  fail "the site sent no gift notification for the gift to $gift_target (screen: $out/room_gift_failed.png)"
fi
# The public chat view (the room's middle column, from 240 pixels into the window to 760, below
# its banner strip) shows a gift's line once the room has the notification: the step waits
# until that view differs from before the click (a line's picture is a local file, drawn with
# the line); on a busy machine that takes a while.
gift_diff="$(dirname "$shot")/png_diff"
# Screenshots of the room go to <after.png> until its public view differs from <before.png>.
public_line_shown() {  # <before.png> <after.png>
  for _ in $(seq 1 $((100 * patience))); do
    "$shot" "$2" "$room" || fail "no screenshot of the room ($2)"
    changed=$("$gift_diff" "$1" "$2" 245 135 510 320)
    [ "${changed:-0}" -gt 50 ] && return 0
    sleep 0.2
  done
  return 1
}
public_line_shown "$out/room_before_gift.png" "$out/room_gift.png" ||
  fail "the gift's line did not show (screen: $out/room_gift.png)"
echo "e2e: gift sent to $gift_target and announced; screenshot $out/room_gift.png"

# A rose (the first gift of the first tab) waits for the gift animation: its line comes from the
# animation's timer, one step after the notification.
rose_requests() { grep '"dir":"in"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":274' | grep -c '"prop":101'; }
rose_before=$(rose_requests)
xdotool mousemove --window "$room" $((gift_panel_left + 1 + 23)) $((gift_panel_top + 26 + 26)) click 1
rose_sent=""
for _ in $(seq 1 $((50 * patience))); do
  [ "$(rose_requests)" -gt "$rose_before" ] && { rose_sent=1; break; }
  sleep 0.1
done
[ -n "$rose_sent" ] || {
  "$shot" "$out/room_rose_failed.png" "$room"
  fail "a click on the rose sent no gift request to the site (screen: $out/room_rose_failed.png)"
}
rose_back=""
for _ in $(seq 1 $((50 * patience))); do
  if grep '"dir":"out"' "$work/exchange.jsonl" | grep '"type":274' | grep -q '"prop":101'; then
    rose_back=1
    break
  fi
  sleep 0.1
done
[ -n "$rose_back" ] || fail "the site sent no gift notification for the rose"
# The animation's step writes the line into the public chat view; the step waits for it there.
public_line_shown "$out/room_gift.png" "$out/room_rose.png" ||
  fail "the rose's line did not show (screen: $out/room_rose.png)"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended after the rose"
echo "e2e: rose sent and its line played; screenshot $out/room_rose.png"
