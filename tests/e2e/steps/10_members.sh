# The member panel: the room window's right-hand pane lists the room's members under three tab
# buttons. The panel lies 4 pixels from the room's right edge (5 inside the window), 250 wide,
# 1 pixel below the room's top (65 into the window); its list starts 25 pixels lower with
# 20-pixel rows, the names 74 to 176 pixels into the panel. A row showing a name crosses several
# colours along a line through it (the text and its smoothed edges), an empty row one or two.
# The step looks for names in the first rows, clicks the second tab (the mike order, where the
# site's two performers are listed, so the third row is empty) and then the third again, and
# checks the names are back.
members_width=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p')
members_left=$((members_width - 5 - 4 - 250))
members_top=$((65 + 1))
members_colours="$(dirname "$shot")/png_colours"
# The most colours along the name column of the given rows (default: the first three).
member_names() {
  best=0
  for row in ${2:-0 1 2}; do
    n=$("$members_colours" "$1" $((members_top + 25 + row * 20 + 10)) $((members_left + 76)) \
      $((members_left + 174)) 1)
    [ "${n:-0}" -gt "$best" ] && best=$n
  done
  echo "$best"
}
names=0
for _ in $(seq 1 30); do
  "$shot" "$out/room_members.png" "$room" || fail "no screenshot of the member panel"
  names=$(member_names "$out/room_members.png")
  [ "$names" -ge 3 ] && break
  sleep 0.2
done
echo "e2e: member panel, $names colours along the first names; screenshot $out/room_members.png"
[ "$names" -ge 3 ] || fail "the member panel shows no names (screen: $out/room_members.png)"

# On a busy machine a click can arrive before the window is raised, and the page slides in over
# 10 ms steps that take longer: the tab is clicked again (at most three times) while the members
# page still shows after a few seconds.
third_row=99
for _ in 1 2 3; do
  xdotool windowraise "$room"
  xdotool mousemove --window "$room" $((members_left + 60 + 27)) $((members_top + 12)) click 1
  for _ in $(seq 1 $((15 * patience))); do
    sleep 0.2
    "$shot" "$out/room_members_tab2.png" "$room" || fail "no screenshot of the member panel's second tab"
    third_row=$(member_names "$out/room_members_tab2.png" 2)
    [ "$third_row" -le 2 ] && break
  done
  kill -0 "$client_pid" 2>/dev/null || fail "the client ended on the member panel's second tab"
  [ "$third_row" -le 2 ] && break
done
echo "e2e: member panel's mike order tab, $third_row colours along its third row; screenshot $out/room_members_tab2.png"
[ "$third_row" -le 2 ] || fail "the second tab still shows the members page (screen: $out/room_members_tab2.png)"
xdotool mousemove --window "$room" $((members_left + 117 + 27)) $((members_top + 12)) click 1
names=0
for _ in $(seq 1 $((15 * patience))); do
  "$shot" "$out/room_members_back.png" "$room" || fail "no screenshot of the member panel"
  names=$(member_names "$out/room_members_back.png")
  [ "$names" -ge 3 ] && break
  sleep 0.2
done
echo "e2e: member panel back on its members tab, $names colours; screenshot $out/room_members_back.png"
[ "$names" -ge 3 ] || fail "the members tab shows no names after the tab change (screen: $out/room_members_back.png)"
