# 许愿, the world big-gift dialog, as a person opens it: a right click on the first member's row
# (the e2e's own user, heading the list) opens the member menu, where "发送世界道具" sits just
# above "用户信息" (Up six times from none lit, as in the menu step, then Return). The dialog
# (255 x 425) proposes its first prop with the member as the target: the platform box's field
# (77 to 234 across, 151 down) and below it the "用户ID" edit (206 to 224 down, showing the
# member's number) must both be seen; a box as tall as its dropped list would cover the edit.
# A line through the edit crosses several colours where the number is drawn, one or two over a
# blank block. Then the platform is changed and changed back, each followed by 发送 (below).
world_colours="$(dirname "$shot")/png_colours"
open_member_menu 0 || {
  "$shot" "$out/room_world_menu_failed.png"
  fail "a right click on a member opened no menu for 许愿 (screen: $out/room_world_menu_failed.png)"
}
xdotool key Up Up Up Up Up Up Return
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

# Another platform and back, through the platform box's list (its field 77 to 234 across, 151
# to 171 down; the list opens as a window of its own with the site's three platforms, the
# site's own first, "友站一" second) and "发送" (42 to 112 across, 385 to 407 down). After the
# first 发送 the note (from 20 across, 230 to 250 down) says the user is not on 友站一; after
# the platform is chosen back, 发送 checks again and the note is the one the dialog opened with.
world_note() { "$(dirname "$shot")/png_diff" "$out/room_world_gift.png" "$1" 20 230 214 20; }
world_choose_platform() {
  local before list rows
  before=$(shown_windows)
  xdotool mousemove --window "$world" 150 161 click 1
  list=$(new_window "$before" 100 20) || {
    "$shot" "$out/room_world_platform_failed.png"
    fail "the 许愿 platform box opened no list (screen: $out/room_world_platform_failed.png)"
  }
  shot_settled "$work/world_platform_list.png" "$list" ||
    fail "the 许愿 platform list was not drawn (picture: $work/world_platform_list.png)"
  "$shot" "$out/room_world_platform_list.png" || true
  rows=$(( $(xdotool getwindowgeometry --shell "$list" | sed -n 's/^HEIGHT=//p') / 3 ))
  xdotool mousemove --window "$list" 40 $((rows * $1 + rows / 2)) click 1
  # Chosen: the list goes.
  for _ in $(seq 1 $((30 * patience))); do shown_windows | grep -qx "$list" || break; sleep 0.1; done
  shown_windows | grep -qx "$list" && fail "a click on a platform left the 许愿 platform list open"
}
# The note is waited for after it, in screenshots.
world_send() {
  xdotool mousemove --window "$world" 77 396 click 1
}
world_choose_platform 1
world_send
world_changed=0
for _ in $(seq 1 $((20 * patience))); do
  "$shot" "$out/room_world_gift_other.png" "$world" || fail "no screenshot of the 许愿 dialog"
  world_changed=$(world_note "$out/room_world_gift_other.png")
  [ "${world_changed:-0}" -gt 20 ] && break
  sleep 0.1
done
echo "e2e: 许愿 on 友站一: $world_changed pixels of the note changed; screenshot $out/room_world_gift_other.png"
[ "${world_changed:-0}" -gt 20 ] ||
  fail "发送 after choosing 友站一 did not check the user there (screen: $out/room_world_gift_other.png)"
world_choose_platform 0
world_send
world_changed=-1
for _ in $(seq 1 $((20 * patience))); do
  "$shot" "$out/room_world_gift_back.png" "$world" || fail "no screenshot of the 许愿 dialog"
  world_changed=$(world_note "$out/room_world_gift_back.png")
  [ "${world_changed:-1}" -eq 0 ] && break
  sleep 0.1
done
echo "e2e: 许愿 back on the site's platform: $world_changed pixels of the note differ from the opening one; screenshot $out/room_world_gift_back.png"
[ "${world_changed:-1}" -eq 0 ] ||
  fail "发送 after choosing the site's platform again left the old note (screen: $out/room_world_gift_back.png)"
# Closed with its cancel button (142 to 212 across).
xdotool mousemove --window "$world" 177 396 click 1
for _ in $(seq 1 30); do
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$world" || break
  sleep 0.1
done
