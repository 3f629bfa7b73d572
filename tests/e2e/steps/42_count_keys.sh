# The gift panel's 数量 list from the keyboard: a click on the count box's arrow opens its list
# (a window of its own under the box), Down moves in it and Enter chooses: the list closes, the
# box shows the next count and the room stays. Opened again, Down and Escape close it without a
# choice; a third time Up and Enter bring back the first count. The box lies 38 pixels into the
# gift panel and 207 down, 83 wide, its field 20 high with the arrow at its right end.
count_diff="$(dirname "$shot")/png_diff"
count_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
count_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
count_x=$((count_width - 5 - 4 - 250 + 38))
count_y=$((count_height - 5 - 395 + 207))
count_list=""
# Opens the list with a click on the arrow; sets $count_list to the list's window.
count_open() {
  local before
  xdotool windowraise "$room"
  focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
  before=$(shown_windows)
  xdotool mousemove --window "$room" $((count_x + 83 - 7)) $((count_y + 10)) click 1
  count_list=$(new_window "$before") || {
    "$shot" "$out/room_count_keys_failed.png" "$room"
    fail "a click on the 数量 box's arrow opened no list (screen: $out/room_count_keys_failed.png)"
  }
  # The keys are for the list once it is drawn.
  shot_settled "$out/room_count_list.png" "$count_list" ||
    fail "the 数量 list was not drawn (screen: $out/room_count_list.png)"
  "$shot" "$out/room_count_open.png" || fail "no screenshot of the open 数量 list"
}
# Presses the keys $2... in the open list and waits for it to close and the count field to be
# drawn again; $1 names the screenshot.
count_press() {
  local name=$1 closed=""
  shift
  xdotool key "$@"
  for _ in $(seq 1 $((50 * patience))); do
    shown_windows | grep -qx "$count_list" || { closed=1; break; }
    sleep 0.1
  done
  [ -n "$closed" ] || {
    "$shot" "$out/$name.png" "$room"
    fail "$* left the 数量 list open (screen: $out/$name.png)"
  }
  shot_settled "$out/$name.png" "$room" $((count_x + 2)) $((count_y + 2)) 60 16 ||
    fail "the count field was not drawn again after $* (screen: $out/$name.png)"
  shown_windows | grep -qx "$room" || fail "$* closed the room (screen: $out/$name.png)"
  kill -0 "$client_pid" 2>/dev/null || fail "the client ended on $* in the 数量 list"
}
# The pixels the count field differs in between two screenshots of the room.
count_field_diff() { "$count_diff" "$1" "$2" $((count_x + 2)) $((count_y + 2)) 60 16; }

shot_settled "$out/room_count_before.png" "$room" $((count_x + 2)) $((count_y + 2)) 60 16 ||
  fail "the count field was not drawn (screen: $out/room_count_before.png)"
count_open
count_press room_count_chosen Down Return
chosen=$(count_field_diff "$out/room_count_before.png" "$out/room_count_chosen.png")
echo "e2e: 数量 list: Down and Return chose another count ($chosen pixels of the field changed); screenshots $out/room_count_open.png, $out/room_count_chosen.png"
[ "${chosen:-0}" -gt 10 ] ||
  fail "Return in the 数量 list chose nothing (screen: $out/room_count_chosen.png)"

count_open
count_press room_count_escaped Down Escape
kept=$(count_field_diff "$out/room_count_chosen.png" "$out/room_count_escaped.png")
echo "e2e: 数量 list: Escape closed it, $kept pixels of the field changed; screenshot $out/room_count_escaped.png"
[ "${kept:-1}" -eq 0 ] ||
  fail "Escape in the 数量 list changed the count (screen: $out/room_count_escaped.png)"

count_open
count_press room_count_back Up Return
back=$(count_field_diff "$out/room_count_before.png" "$out/room_count_back.png")
[ "${back:-1}" -eq 0 ] ||
  fail "Up and Return did not bring back the first count (screen: $out/room_count_back.png)"
echo "e2e: 数量 list: Up and Return chose the first count again; screenshot $out/room_count_back.png"
