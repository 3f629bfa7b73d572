# A room picture, uploaded as the room's owner does it (the second demo account owns this room
# on the test site). The header's administration button (348 pixels into the room's host window,
# 23 down, 31 x 21) opens the owner menu; its second row "房间管理" (Down twice, Enter) opens the
# administration dialog (444 x 440). Its third tab "设置" (135, 35, 55 x 24) shows the setup page
# (10, 59 into the dialog), whose picture button (275, 140 into the page, 70 x 22) opens the
# upload window (410 x 380) on the site's upload page. Its "选择图片..." button (5 pixels in, its
# middle 22 above the window's bottom, 90 x 24) opens the file chooser (320 x 380) in the home
# folder, which holds one picture: the tree's first row is the folder, the second the picture
# (a click on the folder, Down, Enter chooses it). The site must store the picture for the
# room; the page's "完成" link then closes the upload window and the setup page's preview shows
# the stored picture.
pic_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
pic_sized() {
  for w in $(pic_windows); do
    size=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)
    [ "$(printf '%s\n' "$size" | sed -n 's/^WIDTH=//p')" = "$1" ] &&
      [ "$(printf '%s\n' "$size" | sed -n 's/^HEIGHT=//p')" = "$2" ] && { echo "$w"; return 0; }
  done
  return 1
}
pic_wait_sized() {
  for _ in $(seq 1 $((50 * patience))); do
    pic_sized "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}
pic_fail() {
  "$shot" "$out/room_picture_failed.png"
  fail "$* (screen: $out/room_picture_failed.png)"
}
pic_stored() { grep '"dir":"site"' "$work/exchange.jsonl" 2>/dev/null | grep -c '"event":"room picture"'; }
pic_stored_before=$(pic_stored)

xdotool windowraise "$room"
xdotool windowfocus "$room"
pic_before=$(pic_windows)
xdotool mousemove --window "$room" $((348 + 15)) $((23 + 10))
sleep 0.3
xdotool click 1
pic_menu=""
for _ in $(seq 1 40); do
  pic_menu=$(comm -13 <(echo "$pic_before") <(pic_windows) | head -1)
  [ -n "$pic_menu" ] && break
  sleep 0.1
done
[ -n "$pic_menu" ] || pic_fail "the header's administration button opened no owner menu"
"$shot" "$out/room_owner_menu.png" || fail "no screenshot of the owner menu"
echo "e2e: owner menu open; screenshot $out/room_owner_menu.png"
xdotool key Down Down Return
pic_admin=$(pic_wait_sized 444 440) || pic_fail "\"房间管理\" opened no administration dialog"
xdotool windowraise "$pic_admin"
xdotool mousemove --window "$pic_admin" $((135 + 27)) $((35 + 12))
sleep 0.3
xdotool click 1
sleep 0.5
xdotool mousemove --window "$pic_admin" $((10 + 275 + 35)) $((59 + 140 + 11))
sleep 0.3
xdotool click 1
pic_upload=$(pic_wait_sized 410 380) || pic_fail "the setup page's picture button opened no upload window"
sleep 1  # the upload page loads
"$shot" "$out/room_picture_upload.png" || fail "no screenshot of the upload window"
echo "e2e: upload window $pic_upload open; screenshot $out/room_picture_upload.png"

xdotool windowraise "$pic_upload"
xdotool mousemove --window "$pic_upload" $((5 + 44)) $((380 - 22))
sleep 0.3
xdotool click 1
pic_chooser=$(pic_wait_sized 320 380) || pic_fail "the upload window's button opened no file chooser"
eval "$(xdotool getwindowgeometry --shell "$pic_chooser" | sed 's/^/PIC_/')"
# Drawn: its tree (white, with the folder's and the picture's names) and buttons show several
# colours along a line through its upper part.
pic_colours=0
for _ in $(seq 1 30); do
  "$shot" "$out/room_picture_chooser.png" || fail "no screenshot of the file chooser"
  pic_colours=$("$(dirname "$shot")/png_colours" "$out/room_picture_chooser.png" $((PIC_Y + 60)) \
    $((PIC_X + 10)) $((PIC_X + PIC_WIDTH - 10)) 1)
  [ "${pic_colours:-0}" -ge 3 ] && break
  sleep 0.2
done
echo "e2e: file chooser $pic_chooser at $PIC_X,$PIC_Y, $pic_colours colours; screenshot $out/room_picture_chooser.png"
# The tree's first row, the home folder, a few pixels below the tree's top edge.
xdotool mousemove --window "$pic_chooser" 60 "${PIC_TREE_ROW:-40}"
sleep 0.3
xdotool click 1
sleep 0.3
xdotool key Down Return
pic_sent=""
for _ in $(seq 1 $((100 * patience))); do
  [ "$(pic_stored)" -gt "$pic_stored_before" ] && { pic_sent=1; break; }
  sleep 0.1
done
[ -n "$pic_sent" ] || pic_fail "the picture chosen in the file chooser was not stored by the site"
pic_event=$(grep '"dir":"site"' "$work/exchange.jsonl" | grep '"event":"room picture"' | tail -n 1)
pic_bytes=$(printf '%s' "$pic_event" | sed -n 's/.*"bytes":\([0-9]*\).*/\1/p')
[ "$pic_bytes" = "$(stat -c %s "$work/home/room_picture.png")" ] ||
  fail "the site stored $pic_bytes bytes, not the chosen picture's $(stat -c %s "$work/home/room_picture.png"): $pic_event"
sleep 1  # the page loads again, with the stored picture
"$shot" "$out/room_picture_uploaded.png" || fail "no screenshot of the uploaded picture"
echo "e2e: the site stored the room picture ($pic_bytes bytes); screenshot $out/room_picture_uploaded.png"

# "完成" below the picture (12 pixels into the page, 198 down the window) ends the upload: the
# window closes and the setup page's preview (270, 50 into the page, 80 square) reloads and
# shows the stored picture's four colours.
xdotool mousemove --window "$pic_upload" 21 198
sleep 0.3
xdotool click 1
pic_closed=""
for _ in $(seq 1 $((50 * patience))); do
  pic_windows | grep -qx "$pic_upload" || { pic_closed=1; break; }
  sleep 0.1
done
[ -n "$pic_closed" ] || pic_fail "\"完成\" did not close the upload window"
eval "$(xdotool getwindowgeometry --shell "$pic_admin" | sed 's/^/ADMIN_/')"
pic_preview=0
for _ in $(seq 1 30); do
  "$shot" "$out/room_picture_preview.png" || fail "no screenshot of the room picture's preview"
  pic_preview=$("$(dirname "$shot")/png_colours" "$out/room_picture_preview.png" \
    $((ADMIN_Y + 59 + 50 + 30)) $((ADMIN_X + 10 + 270)) $((ADMIN_X + 10 + 270 + 79)) 1)
  [ "${pic_preview:-0}" -ge 4 ] && break
  sleep 0.2
done
echo "e2e: the setup page's preview shows $pic_preview colours; screenshot $out/room_picture_preview.png"
[ "${pic_preview:-0}" -ge 4 ] ||
  fail "the setup page does not show the uploaded picture (screen: $out/room_picture_preview.png)"
# The dialog's "取消" (335, 405, 70 x 22) closes it, changing nothing.
xdotool mousemove --window "$pic_admin" $((335 + 35)) $((405 + 11))
sleep 0.3
xdotool click 1
for _ in $(seq 1 $((50 * patience))); do
  pic_windows | grep -qx "$pic_admin" || break
  sleep 0.1
done
pic_windows | grep -qx "$pic_admin" && pic_fail "\"取消\" did not close the administration dialog"
