# Copying chat text: a drag over the chat line typed earlier (the first line of the public chat
# view, 243 pixels into the room window and 483 down) selects it, Ctrl+C copies it, and the
# desktop's clipboard, read through the X server with xclip, holds the typed text.
command -v xclip >/dev/null || fail "xclip is not installed (scripts/setup installs it)"
xdotool windowraise "$room"
focus_and_wait "$room" || fail "the program did not see the room take the keyboard"
# The drag's events reach the program in the order they are made: no pause is needed between.
xdotool mousemove --window "$room" 243 483 mousedown 1
xdotool mousemove --window "$room" 400 484
xdotool mousemove --window "$room" 700 485 mouseup 1
# On a loaded machine the focus may reach the room after the first Ctrl+C, so the copy is asked
# for again now and then while the clipboard is read; copying the same selection twice is harmless.
copied=""
for i in $(seq 1 $((30 * patience))); do
  [ $((i % 10)) -eq 1 ] && xdotool key ctrl+c
  copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
  case "$copied" in *"$chat_text"*) break ;; esac
  sleep 0.1
done
"$shot" "$out/room_chat_selected.png" "$room" || fail "no screenshot of the selected chat line"
echo "e2e: copied from the chat view: \"$copied\"; screenshot $out/room_chat_selected.png"
case "$copied" in
  *"$chat_text"*) ;;
  *) fail "the clipboard holds \"$copied\", not the chat line \"$chat_text\" (screen: $out/room_chat_selected.png)" ;;
esac
