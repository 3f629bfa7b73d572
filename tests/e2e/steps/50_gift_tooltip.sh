# A gift's tooltip: the pointer rests on the first gift of the gift panel's grid (the panel 250
# wide, 4 from the room's right edge and 395 above its bottom, the room 5 into its host
# window's client area; the grid's 46 x 52 cells 26 below the panel's top). After the initial
# delay the tip shows in a window of its own just below the pointer, with text in it; moving
# the pointer off the grid takes it away.
tip_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
tip_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
tip_cell_x=$((tip_width - 5 - 4 - 250 + 1 + 23))
tip_cell_y=$((tip_height - 5 - 395 + 26 + 26))
visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
xdotool windowraise "$room"
# Off the grid first, long enough for the tip to see the pointer gone (it watches every 100 ms):
# a tool shows its tip again only after the pointer left it.
xdotool mousemove --window "$room" $((tip_cell_x - 60)) $((tip_cell_y - 80))
sleep 1.5  # a person's rest off the grid: the tip's 100 ms pointer watch has no event to wait on
tip_before=$(visible_windows)
xdotool mousemove --window "$room" $((tip_cell_x - 3)) "$tip_cell_y"
sleep 0.1  # a person's pace: the pointer arrives, then moves within the cell
xdotool mousemove --window "$room" "$tip_cell_x" "$tip_cell_y"
eval "$(xdotool getmouselocation --shell)"
tip=""
for _ in $(seq 1 $((50 * patience))); do
  tip=$(comm -13 <(echo "$tip_before") <(visible_windows) | head -1)
  [ -n "$tip" ] && break
  sleep 0.1
done
if [ -z "$tip" ]; then
  "$shot" "$out/room_gift_tooltip_failed.png"
  fail "resting on a gift showed no tooltip (screen: $out/room_gift_tooltip_failed.png)"
fi
eval "$(xdotool getwindowgeometry --shell "$tip" | sed 's/^/TIP_/')"
[ $((TIP_X - X)) -ge -$TIP_WIDTH ] && [ $((TIP_X - X)) -le 2 ] && [ "$TIP_Y" -gt "$Y" ] &&
  [ $((TIP_Y - Y)) -le 40 ] || fail "the tooltip at $TIP_X,$TIP_Y is not just below the pointer at $X,$Y"
# Text: several colours along one of the lines through the tip's upper and lower halves (a
# gift's tip has its name and price on one line, its description on the next), once drawn.
tip_colours=0
for _ in $(seq 1 20); do
  "$shot" "$out/room_gift_tooltip.png" || fail "no screenshot of the gift's tooltip"
  for y in $((TIP_Y + TIP_HEIGHT / 4)) $((TIP_Y + TIP_HEIGHT * 3 / 4)); do
    n=$("$(dirname "$shot")/png_colours" "$out/room_gift_tooltip.png" "$y" $((TIP_X + 2)) \
      $((TIP_X + TIP_WIDTH - 2)) 1)
    [ "${n:-0}" -gt "$tip_colours" ] && tip_colours=$n
  done
  [ "$tip_colours" -ge 3 ] && break
  sleep 0.1
done
echo "e2e: gift tooltip $tip at $TIP_X,$TIP_Y ($TIP_WIDTH x $TIP_HEIGHT), pointer at $X,$Y, $tip_colours colours; screenshot $out/room_gift_tooltip.png"
[ "$tip_colours" -ge 3 ] || fail "the tooltip shows no text (screen: $out/room_gift_tooltip.png)"
xdotool mousemove --window "$room" $((tip_cell_x - 60)) $((tip_cell_y - 80))
gone=""
for _ in $(seq 1 30); do
  visible_windows | grep -qx "$tip" || { gone=1; break; }
  sleep 0.1
done
[ -n "$gone" ] || fail "the tooltip stayed after the pointer left the grid"
echo "e2e: the tooltip went when the pointer left the gift"
