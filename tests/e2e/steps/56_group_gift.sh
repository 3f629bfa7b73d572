# 群刷道具, the group gift dialog, from the member panel's gift button (172 pixels into the
# panel, 2 down, 38 x 21). The dialog (356 x 408) lists the room's members but the own user in
# its member area (5, 58, 226 x 305; rows of 20 with a tick box at their left, the name after
# it): the first row must show a name. A click on that row's tick box ticks that member alone:
# the box and the line "您已经选中：N 人" under the area (8, 368) change.
group_colours="$(dirname "$shot")/png_colours"
group_diff="$(dirname "$shot")/png_diff"
group_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
group_members_left=$((group_width - 5 - 4 - 250))
xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
before=$(shown_windows)
xdotool mousemove --window "$room" $((group_members_left + 172 + 19)) $((65 + 1 + 2 + 10)) click 1
group=$(new_window "$before" 350 400) || {
  "$shot" "$out/room_group_gift_failed.png"
  fail "the member panel's gift button opened no 群刷道具 dialog (screen: $out/room_group_gift_failed.png)"
}
group_names=0
for _ in $(seq 1 30); do
  "$shot" "$out/room_group_gift.png" "$group" || fail "no screenshot of the 群刷道具 dialog"
  group_names=$("$group_colours" "$out/room_group_gift.png" $((58 + 10)) 40 220 1)
  [ "${group_names:-0}" -ge 3 ] && break
  sleep 0.2
done
echo "e2e: 群刷道具 dialog open, $group_names colours along its first member; screenshot $out/room_group_gift.png"
[ "${group_names:-0}" -ge 3 ] ||
  fail "the 群刷道具 dialog lists no members (screen: $out/room_group_gift.png)"

xdotool mousemove --window "$group" $((5 + 12)) $((58 + 10)) click 1
group_ticked=0
for _ in $(seq 1 30); do
  sleep 0.2
  "$shot" "$out/room_group_gift_ticked.png" "$group" || fail "no screenshot of the ticked member"
  group_ticked=$("$group_diff" "$out/room_group_gift.png" "$out/room_group_gift_ticked.png" 5 363 150 20)
  [ "${group_ticked:-0}" -gt 5 ] && break
done
echo "e2e: one member ticked, $group_ticked pixels changed in the count line; screenshot $out/room_group_gift_ticked.png"
[ "${group_ticked:-0}" -gt 5 ] ||
  fail "a click on a member's tick box ticked nobody (screen: $out/room_group_gift_ticked.png)"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended on the 群刷道具 dialog"
xdotool windowunmap "$group" 2>/dev/null || true
