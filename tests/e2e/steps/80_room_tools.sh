# The room's tool row and its gift records, as a person uses them (the room window 5 pixels into
# its host window and 65 down, ending 5 before its right and bottom edges; the tool row 119
# above the room's bottom and 236 in, its buttons 20 square at 2 down: "字" 155, "彩" 205, "喇"
# 230 in; the font bar, when open, 145 above the room's bottom, its face box 190 in, 85 wide):
# - "字" opens the font bar, whose face box names the font in use before any font is chosen;
# - "彩" opens its menu clear of the tool row, so the point where "喇" sits stays outside it;
#   Escape closes the menu;
# - the gift panel's "消费明细" button (148 in from the room's right, 29 above its bottom, 71 x
#   27) opens the 285 x 240 record dialog, whose list header (10, 57 into it, 265 wide) runs
#   unbroken to its right end, under the last column's title "数量"; its close button closes it.
tools_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
tools_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
tools_row_top=$((tools_height - 5 - 119))
tools_row_left=$((5 + 236))
tools_colours="$(dirname "$shot")/png_colours"
tools_crop="$(dirname "$shot")/png_crop"

xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
# 1. The font bar.
"$shot" "$work/tools_no_bar.png" "$room" || fail "no screenshot of the room"
xdotool mousemove --window "$room" $((tools_row_left + 155 + 10)) $((tools_row_top + 2 + 10)) click 1
tools_bar_top=$((tools_height - 5 - 145))
tools_face_left=$((tools_row_left + 190))
tools_face_ink=0
for _ in $(seq 1 $((20 * patience))); do
  sleep 0.2
  "$shot" "$out/room_font_bar.png" "$room" || fail "no screenshot of the font bar"
  # The face box's text: a line through it crosses the letters' colours; an empty box shows
  # its fill and little else.
  tools_face_ink=0
  for y in $(seq $((tools_bar_top + 6)) 2 $((tools_bar_top + 16))); do
    n=$("$tools_colours" "$out/room_font_bar.png" "$y" $((tools_face_left + 3)) $((tools_face_left + 60)) 1)
    [ "${n:-0}" -gt "$tools_face_ink" ] && tools_face_ink=$n
  done
  [ "$tools_face_ink" -ge 4 ] && break
done
"$tools_crop" "$out/room_font_bar.png" "$tools_row_left" "$tools_bar_top" 300 24 3 \
  "$out/room_font_bar_face.png" || fail "no picture of the font bar"
echo "e2e: font bar open, $tools_face_ink colours along the face box; picture $out/room_font_bar_face.png"
[ "$tools_face_ink" -ge 4 ] || fail "the font bar's face box is empty before a font was chosen (picture: $out/room_font_bar_face.png)"
# "字" again closes the bar.
xdotool mousemove --window "$room" $((tools_row_left + 155 + 10)) $((tools_row_top + 2 + 10)) click 1
# Closed: the bar's face box shows what it showed before the bar opened.
bar_closed() {
  changed=$("$(dirname "$shot")/png_diff" "$work/tools_no_bar.png" "$1" "$tools_face_left" "$tools_bar_top" 85 20)
  [ "${changed:-1}" -eq 0 ]
}
shot_until "$work/tools_bar_closed.png" "$room" bar_closed "$work/tools_bar_closed.png" ||
  fail "\"字\" again did not close the font bar (picture: $work/tools_bar_closed.png)"

# 2. The "彩" menu.
eval "$(xdotool getwindowgeometry --shell "$room" | sed 's/^/TOOLS_/')"
tools_before=$(shown_windows)
xdotool mousemove --window "$room" $((tools_row_left + 205 + 10)) $((tools_row_top + 2 + 10)) click 1
tools_menu=$(new_window "$tools_before") || {
  "$shot" "$out/room_colour_words_failed.png"
  fail "\"彩\" opened no menu (screen: $out/room_colour_words_failed.png)"
}
shot_settled "$work/colour_words_drawn.png" "$tools_menu" ||
  fail "the 彩 menu was not drawn (picture: $work/colour_words_drawn.png)"
"$shot" "$out/room_colour_words.png" || fail "no screenshot of the 彩 menu"
eval "$(xdotool getwindowgeometry --shell "$tools_menu" | sed 's/^/MENU_/')"
tools_row_screen_top=$((TOOLS_Y + tools_row_top))
tools_row_screen_bottom=$((tools_row_screen_top + 24))
tools_horn_x=$((TOOLS_X + tools_row_left + 230 + 10)) tools_horn_y=$((tools_row_screen_top + 12))
echo "e2e: 彩 menu at $MENU_X,$MENU_Y ${MENU_WIDTH}x$MENU_HEIGHT, tool row $tools_row_screen_top..$tools_row_screen_bottom; screenshot $out/room_colour_words.png"
if [ "$MENU_Y" -lt "$tools_row_screen_bottom" ] && [ $((MENU_Y + MENU_HEIGHT)) -gt "$tools_row_screen_top" ]; then
  fail "the 彩 menu covers the tool row (screen: $out/room_colour_words.png)"
fi
if [ "$tools_horn_x" -ge "$MENU_X" ] && [ "$tools_horn_x" -lt $((MENU_X + MENU_WIDTH)) ] &&
   [ "$tools_horn_y" -ge "$MENU_Y" ] && [ "$tools_horn_y" -lt $((MENU_Y + MENU_HEIGHT)) ]; then
  fail "the 彩 menu lies over the 喇 button (screen: $out/room_colour_words.png)"
fi
xdotool key Escape
for _ in $(seq 1 30); do
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$tools_menu" || break
  sleep 0.1
done

# 3. The gift records.
xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
tools_before=$(shown_windows)
xdotool mousemove --window "$room" $((tools_width - 5 - 148 + 35)) $((tools_height - 5 - 29 + 13)) click 1
tools_records=$(new_window "$tools_before" 280 230) || {
  "$shot" "$out/room_gift_records_failed.png"
  fail "\"消费明细\" opened no record dialog (screen: $out/room_gift_records_failed.png)"
}
shot_settled "$out/room_gift_records.png" "$tools_records" ||
  fail "the gift records were not drawn (screen: $out/room_gift_records.png)"
"$tools_crop" "$out/room_gift_records.png" 10 57 265 30 3 "$out/room_gift_records_header.png" ||
  fail "no picture of the gift records' list header"
# The header's background 3 rows down, at its left end and over its last 30 pixels: one colour.
tools_header=$("$tools_colours" "$out/room_gift_records.png" 60 14 14 1 line | tr -d ' ')
tools_header_end=$("$tools_colours" "$out/room_gift_records.png" 60 245 271 1 line | tr ' ' '\n' | sed '/^$/d' | sort -u)
echo "e2e: gift records open; header colour $tools_header at its left, $(echo $tools_header_end) over its end; picture $out/room_gift_records_header.png"
[ "$tools_header_end" = "$tools_header" ] ||
  fail "a block covers the right end of the gift records' list header (picture: $out/room_gift_records_header.png)"
# Closed with its caption's close button (52 in from its right, 2 down, 47 x 16).
xdotool mousemove --window "$tools_records" $((285 - 52 + 23)) 10 click 1
for _ in $(seq 1 30); do
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$tools_records" || break
  sleep 0.1
done
