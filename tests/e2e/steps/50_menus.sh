# Two menus of the room, used as a person uses them. A right click on a member's row opens the
# member menu; for the member the e2e is logged in as by then (the second demo account, after
# the change of login, who owns this room on the test site and so heads the list) "用户信息"
# sits five rows above its end (past "添加屏蔽禁言", a separator, the two private-mike
# invitations and "视频私聊"; greyed rows are lit too), so Up five times and Enter choose it,
# and the user information dialog opens as a new window. Then the option
# strip's microphone button (the strip lies 1 pixel from the room's left edge and 68 above its
# bottom; the button 10 pixels into it and 30 down, 88 x 33) opens the microphone menu, whose
# last row "高级设置" (Up once from none lit, Enter) opens the media settings dialog.
menus_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
open_member_menu 0 || {
  "$shot" "$out/room_member_menu_failed.png"
  fail "a right click on a member opened no menu (screen: $out/room_member_menu_failed.png)"
}
"$shot" "$out/room_member_menu.png" || fail "no screenshot of the member menu"
echo "e2e: member menu open; screenshot $out/room_member_menu.png"
xdotool key Up Up Up Up Up Return
# The menu's own window is on its way out: only a window other than it counts.
info=$(new_window "$menu_before"$'\n'"$member_menu" 300 250) || {
  "$shot" "$out/room_user_info_failed.png"
  fail "\"用户信息\" opened no user information window (screen: $out/room_user_info_failed.png)"
}
# The page (the site's user page: the nickname as a heading, then number, level and place)
# fills the dialog's web view, 2 pixels in from its sides and 28 below its top (its right part,
# where a scroll bar may stand, is left out). A line through the page's text crosses several
# colours; a blank view shows one.
info_colours="$(dirname "$shot")/png_colours"
info_text=0
for _ in $(seq 1 30); do
  "$shot" "$out/room_user_info.png" "$info" || fail "no screenshot of the user information dialog"
  for y in $(seq 32 3 110); do
    n=$("$info_colours" "$out/room_user_info.png" "$y" 4 250 1)
    [ "${n:-0}" -gt "$info_text" ] && info_text=$n
  done
  [ "$info_text" -ge 3 ] && break
  sleep 0.2
done
echo "e2e: user information dialog open, $info_text colours on its page; screenshot $out/room_user_info.png"
[ "$info_text" -ge 3 ] || fail "the user information page is blank (screen: $out/room_user_info.png)"
xdotool windowunmap "$info" 2>/dev/null || true

xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
before=$(shown_windows)
xdotool mousemove --window "$room" $((5 + 1 + 10 + 44)) $((menus_height - 5 - 68 + 30 + 16)) click 1
menu=$(new_window "$before") || {
  "$shot" "$out/room_mic_menu_failed.png"
  fail "the microphone button opened no menu (screen: $out/room_mic_menu_failed.png)"
}
"$shot" "$out/room_mic_menu.png" || fail "no screenshot of the microphone menu"
echo "e2e: microphone menu open; screenshot $out/room_mic_menu.png"
xdotool key Up Return
media=$(new_window "$before"$'\n'"$menu" 300 250) || {
  "$shot" "$out/room_media_settings_failed.png"
  fail "\"高级设置\" opened no media settings window (screen: $out/room_media_settings_failed.png)"
}
shot_settled "$out/room_media_settings.png" "$media" ||
  fail "the media settings were not drawn (picture: $out/room_media_settings.png)"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended in the room's menus"
echo "e2e: media settings open from the microphone menu; screenshot $out/room_media_settings.png"
# Closed with its cancel button (310, 580 - 208 into the 400 x 390 dialog), so the steps after
# this one see the room alone.
xdotool mousemove --window "$media" 355 373 click 1
for _ in $(seq 1 30); do
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$media" || break
  sleep 0.1
done
