# A room picture, uploaded as the room's owner does it (the second demo account owns this room
# on the test site). The header's administration button (348 pixels into the room's host window,
# 23 down, 31 x 21) opens the owner menu; its second row "房间管理" (Down twice, Enter) opens the
# administration dialog (444 x 440). Its third tab "设置" (135, 35, 55 x 24) shows the setup page
# (10, 59 into the dialog), whose picture button (275, 140 into the page, 70 x 22) opens the
# upload window (410 x 380) on the site's upload page. Its "选择图片..." button (5 pixels in, its
# middle 22 above the window's bottom, 90 x 24) opens the file chooser (320 x 380) in the home
# folder: the tree's first row is the folder, then its files in name order (a click on the
# folder, Down, Enter chooses the first). The first is a 64-byte BMP that declares 8000 x 2000
# pixels: the window must say on its status line (right of the button) why it was refused, and
# explain it in a message box. The second is the picture: while the site is held (stopped) the
# status line says the picture is on its way; the site must then store it for the room; the
# page's "完成" link closes the upload window and the setup page's preview shows it.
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
  kill -CONT "$site_pid" 2>/dev/null
  "$shot" "$out/room_picture_failed.png"
  fail "$* (screen: $out/room_picture_failed.png)"
}
# Colours along the upload window's status line (its text, or only its background).
pic_status_colours() {
  eval "$(xdotool getwindowgeometry --shell "$pic_upload" | sed 's/^/UP_/')"
  "$(dirname "$shot")/png_colours" "$1" $((UP_Y + 380 - 22)) $((UP_X + 5 + 90 + 8)) \
    $((UP_X + 400)) 1 ${2:-}
}
pic_open_chooser() {
  xdotool windowraise "$pic_upload"
  xdotool mousemove --window "$pic_upload" $((5 + 44)) $((380 - 22)) click 1
  pic_chooser=$(pic_wait_sized 320 380) || pic_fail "the upload window's button opened no file chooser"
}
# Row $1 of the chooser's files (1 the first): a click on the folder row, then Down that often.
# The keys reach the program after the click that gave the tree the keyboard.
pic_choose_row() {
  xdotool mousemove --window "$pic_chooser" 60 "${PIC_TREE_ROW:-40}" click 1
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return
}
pic_stored() { grep '"dir":"site"' "$work/exchange.jsonl" 2>/dev/null | grep -c '"event":"room picture"'; }
pic_stored_before=$(pic_stored)

xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
pic_before=$(pic_windows)
xdotool mousemove --window "$room" $((348 + 15)) $((23 + 10)) click 1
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
# The tab shows the setup page in place of the first one (the pages 10, 59 into the dialog).
shot_settled "$work/pic_admin_first.png" "$pic_admin" 10 59 424 140 ||
  pic_fail "the administration dialog was not drawn"
xdotool mousemove --window "$pic_admin" $((135 + 27)) $((35 + 12)) click 1
shot_changed "$work/pic_admin_setup.png" "$pic_admin" "$work/pic_admin_first.png" 10 59 424 140 ||
  pic_fail "the \"设置\" tab showed no setup page"
# Its check boxes sit level with their labels: the first, 房间关闭 (a row 22 high at 35, 275
# in the page, the square at its left, the label 22 further right), the middles of their ink
# at most 2 pixels apart. The page is drawn whole only once the dialog settled.
shot_settled "$work/pic_admin_setup.png" "$pic_admin" 10 59 424 320 ||
  pic_fail "the setup page was not drawn"
cp "$work/pic_admin_setup.png" "$out/room_admin_setup.png"
read -r pic_box_top pic_box_bottom <<<"$("$(dirname "$shot")/png_ink_rows" "$out/room_admin_setup.png" $((10 + 35)) $((59 + 275)) 13 22)"
read -r pic_label_top pic_label_bottom <<<"$("$(dirname "$shot")/png_ink_rows" "$out/room_admin_setup.png" $((10 + 35 + 22)) $((59 + 275)) 24 22)"
echo "e2e: room setup page: check box rows $pic_box_top-$pic_box_bottom, label rows $pic_label_top-$pic_label_bottom; screenshot $out/room_admin_setup.png"
[ "$pic_box_top" != none ] && [ "$pic_label_top" != none ] ||
  pic_fail "the setup page shows no check box or no label in its first row"
pic_apart=$(((pic_box_top + pic_box_bottom) - (pic_label_top + pic_label_bottom)))
[ "${pic_apart#-}" -le 4 ] || pic_fail "the setup page's check box sits $((pic_apart / 2)) pixels from its label's middle"
pic_pages() { grep '"dir":"http"' "$work/exchange.jsonl" 2>/dev/null | grep -c '"status":200'; }
pic_pages_before=$(pic_pages)
xdotool mousemove --window "$pic_admin" $((10 + 275 + 35)) $((59 + 140 + 11)) click 1
pic_upload=$(pic_wait_sized 410 380) || pic_fail "the setup page's picture button opened no upload window"
# The upload page loads: the site served it, and the window drew it whole.
for _ in $(seq 1 $((50 * patience))); do [ "$(pic_pages)" -gt "$pic_pages_before" ] && break; sleep 0.1; done
shot_settled "$work/pic_upload_drawn.png" "$pic_upload" || pic_fail "the upload page was not drawn"
"$shot" "$out/room_picture_upload.png" || fail "no screenshot of the upload window"
echo "e2e: upload window $pic_upload open; screenshot $out/room_picture_upload.png"

# 8000 x 2000 pixels at 8 bits, run-length coded, whose pixels end at once.
printf 'BM\x40\0\0\0\0\0\0\0\x3e\0\0\0\x28\0\0\0\x40\x1f\0\0\xd0\x07\0\0\x01\0\x08\0\x01\0\0\0\x02\0\0\0\x13\x0b\0\0\x13\x0b\0\0\x02\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\0\0\x01' \
  >"$work/home/big_room_picture.bmp"
[ "$(stat -c %s "$work/home/big_room_picture.bmp")" = 64 ] || fail "the 64-byte BMP was not written"
pic_open_chooser
eval "$(xdotool getwindowgeometry --shell "$pic_chooser" | sed 's/^/PIC_/')"
# Drawn: its tree (white, with the folder's and the pictures' names) and buttons show several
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

# The small BMP: refused by the check, said on the status line and in a message box.
pic_before_box=$(pic_windows)
pic_choose_row 1
pic_box=""
for _ in $(seq 1 $((50 * patience))); do
  pic_box=$(comm -13 <(echo "$pic_before_box") <(pic_windows) | grep -vx "$pic_chooser" | head -1)
  [ -n "$pic_box" ] && break
  sleep 0.1
done
[ -n "$pic_box" ] || pic_fail "the 64-byte BMP of 8000 x 2000 pixels was not refused with a message box"
# The status line says why (waited for until it is drawn).
pic_status_says() { [ "$(pic_status_colours "$1")" -ge 3 ]; }
shot_until "$out/room_picture_refused.png" "" pic_status_says "$out/room_picture_refused.png"
pic_line=$(pic_status_colours "$out/room_picture_refused.png")
echo "e2e: the 64-byte BMP was refused (message box $pic_box, status line $pic_line colours); screenshot $out/room_picture_refused.png"
[ "${pic_line:-0}" -ge 3 ] || pic_fail "the upload window's status line does not say why the BMP was refused"
[ "$(pic_stored)" -eq "$pic_stored_before" ] || pic_fail "the site stored the refused BMP"
xdotool windowraise "$pic_box"
xdotool windowfocus "$pic_box"
xdotool key Return
for _ in $(seq 1 $((50 * patience))); do
  pic_windows | grep -qx "$pic_box" || break
  sleep 0.1
done
pic_windows | grep -qx "$pic_box" && pic_fail "Enter did not close the message box"

# The picture, sent while the site is held: the status line says it is on its way.
pic_open_chooser
kill -STOP "$site_pid"
pic_choose_row 2
# The status line changes from the refusal once the chosen file is read and checked.
pic_refused_line=$(pic_status_colours "$out/room_picture_refused.png" line)
pic_line=0
for _ in $(seq 1 $((20 * patience))); do
  "$shot" "$out/room_picture_sending.png" || { kill -CONT "$site_pid"; fail "no screenshot of the picture on its way"; }
  if [ "$(pic_status_colours "$out/room_picture_sending.png" line)" != "$pic_refused_line" ]; then
    pic_line=$(pic_status_colours "$out/room_picture_sending.png")
    break
  fi
  sleep 0.1
done
kill -CONT "$site_pid"
echo "e2e: the picture on its way (status line $pic_line colours); screenshot $out/room_picture_sending.png"
[ "${pic_line:-0}" -ge 3 ] || pic_fail "the upload window's status line says nothing while the picture is sent"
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
# The page loads again, with the stored picture: it differs from the page before the upload.
shot_changed "$work/pic_uploaded_drawn.png" "$pic_upload" "$work/pic_upload_drawn.png" 0 0 410 340 ||
  pic_fail "the upload page did not load again with the stored picture"
"$shot" "$out/room_picture_uploaded.png" || fail "no screenshot of the uploaded picture"
echo "e2e: the site stored the room picture ($pic_bytes bytes); screenshot $out/room_picture_uploaded.png"

# "完成" below the picture (12 pixels into the page, 198 down the window) ends the upload: the
# window closes and the setup page's preview (270, 50 into the page, 80 square) reloads and
# shows the stored picture's four colours.
xdotool mousemove --window "$pic_upload" 21 198 click 1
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
  # The picture's stripes cross the preview's rows: the most colours along a few of them.
  pic_preview=0
  for pic_row in 24 30 36 42; do
    pic_row_colours=$("$(dirname "$shot")/png_colours" "$out/room_picture_preview.png" \
      $((ADMIN_Y + 59 + 50 + pic_row)) $((ADMIN_X + 10 + 270)) $((ADMIN_X + 10 + 270 + 79)) 1)
    [ "${pic_row_colours:-0}" -gt "$pic_preview" ] && pic_preview=$pic_row_colours
  done
  [ "${pic_preview:-0}" -ge 4 ] && break
  sleep 0.2
done
echo "e2e: the setup page's preview shows $pic_preview colours; screenshot $out/room_picture_preview.png"
[ "${pic_preview:-0}" -ge 4 ] ||
  fail "the setup page does not show the uploaded picture (screen: $out/room_picture_preview.png)"
# The dialog's "取消" (335, 405, 70 x 22) closes it, changing nothing.
xdotool mousemove --window "$pic_admin" $((335 + 35)) $((405 + 11)) click 1
for _ in $(seq 1 $((50 * patience))); do
  pic_windows | grep -qx "$pic_admin" || break
  sleep 0.1
done
pic_windows | grep -qx "$pic_admin" && pic_fail "\"取消\" did not close the administration dialog"
