# The hover toolbar of a mike slot: the pointer on the first public mike slot's video (8..232
# across, 67..235 down in the room window), where a scripted performer sits, brings up the
# slot's toolbar, a layered window 200/255 opaque. The desktop window must carry that opacity
# (_NET_WM_WINDOW_OPACITY, in 2^32 - 1 steps).
visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
xdotool windowraise "$room"
# A translucent window on the screen now (a toolbar from an earlier hover) goes once the pointer
# is off the slots.
translucent_shown() {
  for w in $(visible_windows); do
    xprop -id "$w" _NET_WM_WINDOW_OPACITY 2>/dev/null | grep -q '= *[0-9]' && return 0
  done
  return 1
}
xdotool mousemove --window "$room" 120 30
for _ in $(seq 1 $((30 * patience))); do translucent_shown || break; sleep 0.1; done
bar_before=$(visible_windows)
xdotool mousemove --window "$room" 118 150
sleep 0.1  # a person's pace: the pointer arrives, then moves within the slot
xdotool mousemove --window "$room" 120 150
toolbar=""
opacity=""
for _ in $(seq 1 $((50 * patience))); do
  for w in $(comm -13 <(echo "$bar_before") <(visible_windows)); do
    opacity=$(xprop -id "$w" _NET_WM_WINDOW_OPACITY 2>/dev/null | sed -n 's/.*= *\([0-9]*\).*/\1/p')
    [ -n "$opacity" ] && { toolbar=$w; break; }
  done
  [ -n "$toolbar" ] && break
  sleep 0.1
done
[ -z "$toolbar" ] || shot_settled "$work/mike_toolbar.png" "$toolbar" ||
  fail "the mike toolbar was not drawn (picture: $work/mike_toolbar.png)"
"$shot" "$out/room_mike_toolbar.png" || fail "no screenshot of the mike toolbar"
[ -n "$toolbar" ] || fail "hovering a mike slot showed no translucent toolbar (screen: $out/room_mike_toolbar.png)"
percent=$((opacity / 42949673))
bar_place=$(xdotool getwindowgeometry "$toolbar" | tr -s ' \n' ' ')
echo "e2e: mike toolbar $toolbar ($bar_place) has opacity $opacity ($percent%); screenshot $out/room_mike_toolbar.png"
[ "$percent" -ge 77 ] && [ "$percent" -le 79 ] || fail "the mike toolbar's opacity is $percent%, not 200/255"
xdotool mousemove --window "$room" 120 30
