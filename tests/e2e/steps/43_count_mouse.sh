# The gift panel's 数量 list with the mouse alone: a click on the count box's arrow opens the
# list under the box, its counts in sight or reached through its scroll bar (a list as tall as
# the box's laid-out room once showed four or five and hid the rest), and a click on its last
# row chooses the last count: the list closes and the box shows it. The box lies 38 pixels into the gift panel
# and 207 down, 83 wide, its field 20 high with the arrow at its right end.
mouse_diff="$(dirname "$shot")/png_diff"
mouse_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
mouse_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
mouse_x=$((mouse_width - 5 - 4 - 250 + 38))
mouse_y=$((mouse_height - 5 - 395 + 207))
xdotool windowraise "$room"
xdotool windowfocus "$room"
"$shot" "$out/room_count_mouse_before.png" "$room" || fail "no screenshot before the 数量 list"
mouse_before=$(shown_windows)
xdotool mousemove --window "$room" $((mouse_x + 83 - 7)) $((mouse_y + 10)) click 1
mouse_list=$(new_window "$mouse_before") || {
  "$shot" "$out/room_count_mouse_failed.png" "$room"
  fail "a click on the 数量 box's arrow opened no list (screen: $out/room_count_mouse_failed.png)"
}
mouse_list_height=$(xdotool getwindowgeometry --shell "$mouse_list" | sed -n 's/^HEIGHT=//p')
mouse_list_width=$(xdotool getwindowgeometry --shell "$mouse_list" | sed -n 's/^WIDTH=//p')
"$shot" "$out/room_count_mouse_open.png" || fail "no screenshot of the open 数量 list"
echo "e2e: 数量 list open ${mouse_list_width}x${mouse_list_height}; screenshot $out/room_count_mouse_open.png"
# Fewer rows than counts: the list's scroll bar (its lower arrow, at the lower right) brings the
# last ones up; a list without one would close on that click and fail below.
if [ "${mouse_list_height:-0}" -lt 140 ]; then
  for _ in $(seq 1 10); do
    xdotool mousemove --window "$mouse_list" $((mouse_list_width - 8)) $((mouse_list_height - 7)) click 1
  done
  shown_windows | grep -qx "$mouse_list" ||
    fail "the 数量 list (${mouse_list_height} pixels high) has no scroll bar to reach its last counts"
  "$shot" "$out/room_count_mouse_scrolled.png" || fail "no screenshot of the scrolled 数量 list"
  echo "e2e: 数量 list scrolled by its arrow; screenshot $out/room_count_mouse_scrolled.png"
fi
# The last row, a few pixels above the list's lower frame.
xdotool mousemove --window "$mouse_list" 10 $((mouse_list_height - 6)) click 1
mouse_closed=""
for _ in $(seq 1 $((50 * patience))); do
  shown_windows | grep -qx "$mouse_list" || { mouse_closed=1; break; }
  sleep 0.1
done
[ -n "$mouse_closed" ] || fail "a click on the 数量 list's last row left it open"
mouse_changed=0
for _ in $(seq 1 $((20 * patience))); do
  "$shot" "$out/room_count_mouse_last.png" "$room" || fail "no screenshot of the chosen count"
  mouse_changed=$("$mouse_diff" "$out/room_count_mouse_before.png" "$out/room_count_mouse_last.png" \
    $((mouse_x + 2)) $((mouse_y + 2)) 60 16)
  [ "${mouse_changed:-0}" -gt 10 ] && break
  sleep 0.1
done
echo "e2e: 数量 list: the last row chose the last count ($mouse_changed pixels of the field changed); screenshot $out/room_count_mouse_last.png"
[ "${mouse_changed:-0}" -gt 10 ] ||
  fail "a click on the 数量 list's last row chose nothing (screen: $out/room_count_mouse_last.png)"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended on the 数量 list"
# The first count back for the steps that follow, through the list's first row.
mouse_before=$(shown_windows)
xdotool mousemove --window "$room" $((mouse_x + 83 - 7)) $((mouse_y + 10)) click 1
mouse_list=$(new_window "$mouse_before") || fail "the 数量 list did not open again"
if [ "${mouse_list_height:-0}" -lt 140 ]; then
  # Opened on the last count: its upper arrow brings the first row back.
  for _ in $(seq 1 10); do
    xdotool mousemove --window "$mouse_list" $((mouse_list_width - 8)) 7 click 1
  done
fi
xdotool mousemove --window "$mouse_list" 10 8 click 1
mouse_back=1
for _ in $(seq 1 $((20 * patience))); do
  "$shot" "$out/room_count_mouse_back.png" "$room" || fail "no screenshot of the first count"
  mouse_back=$("$mouse_diff" "$out/room_count_mouse_before.png" "$out/room_count_mouse_back.png" \
    $((mouse_x + 2)) $((mouse_y + 2)) 60 16)
  [ "${mouse_back:-1}" -eq 0 ] && break
  sleep 0.1
done
[ "${mouse_back:-1}" -eq 0 ] ||
  fail "the 数量 list's first row did not bring back the first count (screen: $out/room_count_mouse_back.png)"
