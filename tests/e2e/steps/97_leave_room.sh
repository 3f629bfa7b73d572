# Leaving the room after a gift: the room's close button (53 in from the host window's right, 2
# down, 47 x 16) ends the visit and the 290 x 290 summary "恭喜您" comes up with the visit's
# gifts. Its list header (10, 57 into it, 265 wide, 30 high) runs unbroken to its right end,
# under the last column's title "总价", and its button to the site's coin records (85, 260, 120
# x 22) carries a label. Its close button (52 in from its right) closes it. This step ends the
# visit, so it comes last.
# First a gift as the gift step gives one (see 40_gift.sh), so this visit has a record: a double
# click on the third member makes him the recipient, a click on "掌声" sends it.
# The desktop step left the room partly off the screen: it goes back to the screen's top left.
xdotool windowmove "$room" 0 0
for _ in $(seq 1 $((50 * patience))); do
  [ "$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^X=//p;s/^Y=//p' | tr '\n' ,)" = "0,0," ] && break
  sleep 0.1
done
leave_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
leave_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
leave_panel_left=$((leave_width - 5 - 4 - 250))
leave_panel_top=$((leave_height - 5 - 395))
leave_gifts() { grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep -c '"type":274'; }
leave_gifts_before=$(leave_gifts)
xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
name_gift_recipient "$leave_panel_left" "$leave_panel_top" "$out/room_leave_recipient.png"
xdotool mousemove --window "$room" $((leave_panel_left + 1 + 2 * 46 + 23)) $((leave_panel_top + 26 + 26))
"$shot" "$work/leave_before_gift.png" "$room" || fail "no screenshot before the gift"
xdotool click 1
for _ in $(seq 1 $((50 * patience))); do
  [ "$(leave_gifts)" -gt "$leave_gifts_before" ] && break
  sleep 0.1
done
[ "$(leave_gifts)" -gt "$leave_gifts_before" ] || {
  "$shot" "$out/room_leave_failed.png"
  fail "the gift before leaving never came back from the site (screen: $out/room_leave_failed.png)"
}
# The room has the gift: its line shows in the public view (the room's middle column).
shot_changed "$work/leave_gift_line.png" "$room" "$work/leave_before_gift.png" 245 135 510 320 ||
  fail "the gift's line did not show before leaving (screen: $work/leave_gift_line.png)"

leave_before=$(shown_windows)
# The program reads the pointer's arrival before the press (the button has no lit face).
xdotool mousemove --window "$room" $((leave_width - 53 + 23)) 10 click 1
leave_summary=$(wait_for_window_of_size 290 290 $((50 * patience))) || {
  "$shot" "$out/room_leave_failed.png"
  fail "leaving the room after a gift showed no 恭喜您 summary (screen: $out/room_leave_failed.png)"
}
shot_settled "$out/room_leave_summary.png" "$leave_summary" ||
  fail "the 恭喜您 summary was not drawn (screen: $out/room_leave_summary.png)"
leave_crop="$(dirname "$shot")/png_crop"
leave_colours="$(dirname "$shot")/png_colours"
"$leave_crop" "$out/room_leave_summary.png" 10 57 265 30 3 "$out/room_leave_summary_header.png" ||
  fail "no picture of the summary's list header"
"$leave_crop" "$out/room_leave_summary.png" 85 260 120 22 3 "$out/room_leave_summary_button.png" ||
  fail "no picture of the summary's button"
# The header's background 3 rows down: one colour from its left end over its last 30 pixels.
leave_header=$("$leave_colours" "$out/room_leave_summary.png" 60 14 14 1 line | tr -d ' ')
leave_header_end=$("$leave_colours" "$out/room_leave_summary.png" 60 245 271 1 line | tr ' ' '\n' | sed '/^$/d' | sort -u)
# The button's label: a line through it crosses the letters' colours besides the face's.
leave_label=0
for y in $(seq 266 2 276); do
  n=$("$leave_colours" "$out/room_leave_summary.png" "$y" 95 195 1)
  [ "${n:-0}" -gt "$leave_label" ] && leave_label=$n
done
echo "e2e: 恭喜您 shown; header colour $leave_header at its left, $(echo $leave_header_end) over its end; $leave_label colours across the button; pictures $out/room_leave_summary_header.png, $out/room_leave_summary_button.png"
[ "$leave_header_end" = "$leave_header" ] ||
  fail "a block covers the right end of the summary's list header (picture: $out/room_leave_summary_header.png)"
[ "$leave_label" -ge 4 ] || fail "the summary's button to the coin records is blank (picture: $out/room_leave_summary_button.png)"
xdotool mousemove --window "$leave_summary" $((290 - 52 + 23)) 10 click 1
for _ in $(seq 1 $((30 * patience))); do
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$leave_summary" || break
  sleep 0.1
done
xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$leave_summary" &&
  fail "the summary's close button did not close it"
echo "e2e: the summary closed"
