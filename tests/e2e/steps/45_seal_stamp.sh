# A seal stamped on a member as a person does it, by the room's owner (the second demo account,
# who can pay a room seal). A right click on the third row of the member list (a performer: the
# owner sorts above them or between them) opens the member menu; its eighth row "印章" (Down
# eight times from none lit: the owner sees the three appointments, a separator, the four
# administration rows, a separator, then "印章") opens the seal dialog (458 x 265) for that
# member. Its first tab's first seal ("猪头", 10001, a cell 70 x 50 at 1, 54 into the dialog) is
# clicked: the site must take the seal request for that member and tell the room, whose public
# line "… 印章：" ends with the stamp, and the member's row carries the stamp (44 x 20, 130
# pixels into the row). The stamp is drawn in an ink red (CD1E1E) that nothing else in the room
# shows (the line's 【提示】 is pure red), so points of that ink in the public view and in the
# member's row show the stamp in both places. The dialog is closed with its close button (52
# from its right edge, 2 down, 47 x 16) afterwards, so the steps after this one see the room alone.
seal_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
seal_members_left=$((seal_width - 5 - 4 - 250))
seal_row=2
seal_row_top=$((65 + 1 + 25 + seal_row * 20))
seal_colours="$(dirname "$shot")/png_colours"
seal_crop="$(dirname "$shot")/png_crop"
# The rows of a screenshot's rectangle x0..x1, y0..y1 that show the stamp's ink (within a few
# steps of CD1E1E), every <step> rows, as "<y> <points>" lines. Any line across a stamp crosses
# its frame's sides (two pixels each), so a step below its height finds it; each reading of the
# picture takes a while on a loaded machine, so the step is kept large.
seal_ink_rows() {  # <png> <x0> <x1> <y0> <y1> <step>
  local y
  for y in $(seq "$4" "$6" "$5"); do
    printf '%s ' "$y"
    "$seal_colours" "$1" "$y" "$2" "$3" 1 line
  done |
    awk 'function hex(s,  i, v) {
           v = 0
           for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
           return v
         }
         { n = 0
           for (i = 2; i <= NF; i++) {
             r = hex(substr($i, 1, 2)); g = hex(substr($i, 3, 2)); b = hex(substr($i, 5, 2))
             if (r >= 190 && r <= 220 && g <= 50 && b <= 50) n++
           }
           if (n > 0) print $1, n }'
}
seal_sum() { awk '{ n += $2 } END { print n + 0 }'; }
seal_fail() {
  "$shot" "$out/room_seal_failed.png"
  fail "$* (screen: $out/room_seal_failed.png)"
}
seal_requests() { grep '"dir":"in"' "$work/exchange.jsonl" 2>/dev/null | grep -c '"type":314'; }
seal_requests_before=$(seal_requests)

xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
"$shot" "$out/room_before_seal.png" "$room" || fail "no screenshot before the seal"
seal_row_before=$(seal_ink_rows "$out/room_before_seal.png" $((seal_members_left + 100)) \
  $((seal_members_left + 249)) "$seal_row_top" $((seal_row_top + 19)) 4 | seal_sum)
[ "$seal_row_before" = 0 ] ||
  fail "the member's row shows the stamp's ink before any seal (screen: $out/room_before_seal.png)"

open_member_menu "$seal_row" || seal_fail "a right click on a member opened no menu"
"$shot" "$out/room_seal_menu.png" || fail "no screenshot of the member menu"
echo "e2e: member menu open on the third row; screenshot $out/room_seal_menu.png"
xdotool key Down Down Down Down Down Down Down Down Return
seal_dialog=$(new_window "$menu_before"$'\n'"$member_menu" 458 265) ||
  seal_fail "\"印章\" in the member menu opened no seal dialog"
seal_size=$(xdotool getwindowgeometry --shell "$seal_dialog")
[ "$(printf '%s\n' "$seal_size" | sed -n 's/^WIDTH=//p')x$(printf '%s\n' "$seal_size" | sed -n 's/^HEIGHT=//p')" = 458x265 ] ||
  seal_fail "\"印章\" opened a window of another size than the seal dialog's"
# The grid is laid out and its pictures drawn a little after the dialog shows: the first cell's
# middle line crosses the seal picture's colours then.
seal_cells=0
for _ in $(seq 1 $((20 * patience))); do
  "$shot" "$out/room_seal_dialog.png" "$seal_dialog" || fail "no screenshot of the seal dialog"
  seal_cells=$("$seal_colours" "$out/room_seal_dialog.png" $((54 + 25)) 4 68 1)
  [ "${seal_cells:-0}" -ge 3 ] && break
  sleep 0.1
done
echo "e2e: seal dialog open, $seal_cells colours across its first seal; screenshot $out/room_seal_dialog.png"
[ "${seal_cells:-0}" -ge 3 ] || seal_fail "the seal dialog shows no seal in its first cell"
xdotool windowraise "$seal_dialog"
xdotool mousemove --window "$seal_dialog" $((1 + 35)) $((54 + 25)) click 1

seal_line=""
for _ in $(seq 1 $((50 * patience))); do
  if [ "$(seal_requests)" -gt "$seal_requests_before" ]; then
    seal_line=$(grep '"dir":"in"' "$work/exchange.jsonl" | grep '"type":314' | tail -n 1)
    break
  fi
  sleep 0.1
done
[ -n "$seal_line" ] || seal_fail "a click on a seal sent no seal request to the site"
seal_target=$(printf '%s' "$seal_line" | sed -n 's/.*"target_id":\([0-9]*\).*/\1/p')
echo "e2e: seal request: $seal_line"
printf '%s' "$seal_line" | grep -q '"seal":10001[,}]' || seal_fail "the request names another seal than the one clicked"
case "$seal_target" in
  90101 | 90102) ;;
  *) seal_fail "the seal went to member \"$seal_target\", not to a performer of the clicked row" ;;
esac
seal_granted=""
for _ in $(seq 1 $((50 * patience))); do
  if grep '"dir":"out"' "$work/exchange.jsonl" | grep '"type":315' | grep -q '"result":0[,}]'; then
    seal_granted=1
    break
  fi
  grep '"dir":"out"' "$work/exchange.jsonl" | grep '"type":315' | grep -q '"result":-\?[1-9]' &&
    seal_fail "the site refused the seal: $(grep '"type":315' "$work/exchange.jsonl" | tail -n 1)"
  sleep 0.1
done
[ -n "$seal_granted" ] || seal_fail "the site did not answer the seal request"

xdotool mousemove --window "$seal_dialog" $((458 - 52 + 23)) $((2 + 8)) click 1
for _ in $(seq 1 $((20 * patience))); do
  shown_windows | grep -qx "$seal_dialog" || break
  sleep 0.1
done
shown_windows | grep -qx "$seal_dialog" && seal_fail "the seal dialog's close button left it open"

# The row is drawn once the room has the notification, the line when the public view (the
# room's middle column, 240 to 760 into the window, below its banner strip) next repaints; on a
# busy machine a while later. Then the view is read for the stamp (every 8 rows: the stamp is
# 20 high), and the rows that show its ink must not have shown it before the seal.
seal_in_row=0 seal_changed=0
for _ in $(seq 1 $((50 * patience))); do
  "$shot" "$out/room_seal.png" "$room" || fail "no screenshot of the stamped member"
  seal_in_row=$(seal_ink_rows "$out/room_seal.png" $((seal_members_left + 100)) \
    $((seal_members_left + 249)) "$seal_row_top" $((seal_row_top + 19)) 4 | seal_sum)
  seal_changed=$("$(dirname "$shot")/png_diff" "$out/room_before_seal.png" "$out/room_seal.png" 245 135 510 320)
  [ "$seal_in_row" -ge 20 ] && [ "${seal_changed:-0}" -gt 50 ] && break
  sleep 0.2
done
"$seal_crop" "$out/room_seal.png" "$seal_members_left" $((seal_row_top - 20)) 250 60 3 \
  "$out/room_seal_member_row.png"
echo "e2e: member $seal_target stamped: $seal_in_row ink points in the row; screenshots $out/room_seal.png, $out/room_seal_member_row.png (enlarged)"
[ "$seal_in_row" -ge 20 ] || fail "the member's row shows no stamp after the seal (screen: $out/room_seal.png)"
seal_rows=""
for _ in $(seq 1 $((3 * patience))); do
  seal_rows=$(seal_ink_rows "$out/room_seal.png" 245 755 135 455 8)
  [ "$(printf '%s\n' "$seal_rows" | seal_sum)" -ge 8 ] && break
  sleep 1
  "$shot" "$out/room_seal.png" "$room" || fail "no screenshot of the stamped member"
done
seal_public=$(printf '%s\n' "$seal_rows" | seal_sum)
[ "$seal_public" -ge 8 ] || fail "the chat shows no stamp after the seal (screen: $out/room_seal.png)"
seal_line_top=$(printf '%s\n' "$seal_rows" | head -n 1 | cut -d' ' -f1)
"$seal_crop" "$out/room_seal.png" 245 $((seal_line_top - 20)) 510 48 2 "$out/room_seal_line.png"
echo "e2e: the chat shows the stamp: $seal_public ink points on rows $(printf '%s\n' "$seal_rows" | cut -d' ' -f1 | tr '\n' ' '); screenshot $out/room_seal_line.png (enlarged)"
seal_earlier=0
for y in $(printf '%s\n' "$seal_rows" | cut -d' ' -f1); do
  seal_n=$(seal_ink_rows "$out/room_before_seal.png" 245 755 "$y" "$y" 1 | seal_sum)
  seal_earlier=$((seal_earlier + seal_n))
done
[ "$seal_earlier" = 0 ] ||
  fail "the chat showed the stamp's ink there before the seal (screen: $out/room_before_seal.png)"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended after the seal"
