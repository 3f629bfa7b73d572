# 许愿, the world big-gift dialog, as a person opens it: a right click on the first member's row
# (the e2e's own user, heading the list) opens the member menu, where "发送世界道具" sits just
# above "用户信息" (Up six times from none lit, as in the menu step, then Return). The dialog
# (255 x 425) proposes its first prop with the member as the target: the platform box's field
# (77 to 234 across, 151 down) and below it the "用户ID" edit (206 to 224 down, showing the
# member's number) must both be seen; a box as tall as its dropped list would cover the edit.
# A line through the edit crosses several colours where the number is drawn, one or two over a
# blank block.
world_colours="$(dirname "$shot")/png_colours"
open_member_menu 0 || {
  "$shot" "$out/room_world_menu_failed.png"
  fail "a right click on a member opened no menu for 许愿 (screen: $out/room_world_menu_failed.png)"
}
xdotool key Up Up Up Up Up Up Return
sleep 0.3
world=$(new_window "$menu_before"$'\n'"$member_menu" 250 400) || {
  "$shot" "$out/room_world_gift_failed.png"
  fail "\"发送世界道具\" opened no 许愿 dialog (screen: $out/room_world_gift_failed.png)"
}
world_edit=0
for _ in $(seq 1 30); do
  "$shot" "$out/room_world_gift.png" "$world" || fail "no screenshot of the 许愿 dialog"
  world_edit=$("$world_colours" "$out/room_world_gift.png" 215 80 200 1)
  [ "${world_edit:-0}" -ge 3 ] && break
  sleep 0.2
done
echo "e2e: 许愿 dialog open, $world_edit colours across its user id edit; screenshot $out/room_world_gift.png"
[ "${world_edit:-0}" -ge 3 ] ||
  fail "the 许愿 dialog's user id edit is hidden (screen: $out/room_world_gift.png)"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended on the 许愿 dialog"
xdotool windowunmap "$world" 2>/dev/null || true
sleep 0.3
