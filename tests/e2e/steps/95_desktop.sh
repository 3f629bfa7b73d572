# Desktop behaviour around the room, through the X server (with no window manager, or under the
# one the run was asked for):
# - the chat-recipient combo box (on the room's tool bar, above the input strip) opens its list
#   as a window of its own on a click, and a click on an entry chooses it and closes the list;
# - the seal dialog (the tool bar's "印" button, after a member was picked as the partner) stays
#   in front of the room when the room is clicked, and carries its caption as its title;
# - the room dragged by its caption over the lobby and back leaves the lobby showing its own
#   pixels (compared with a screenshot taken before the drag), and the lobby answers a click on
#   a zone while the room is open and comes in front of the room.
# The tool bar lies 24 pixels above the input strip (see the chat step); the combo face is 90
# wide, 5 pixels into the tool bar; the seal button is 355 pixels in, 20 square.
desk_height=$(xdotool getwindowgeometry --shell "$room" | sed -n 's/^HEIGHT=//p')
desk_bar_top=$((desk_height - 3 - 94 - 24))
desk_bar_left=$((3 + 236))
desk_same="$(dirname "$shot")/png_diff"
# X windows from the top of the stack down, as the X server stacks them: xwininfo lists the
# root's children that way. Under a window manager most sit in its frames, among the manager's
# own windows, and the windows it let go (hidden ones) go back to the root on top: the frames are
# read the same way and the program's shown windows in them kept. (A manager's own stacking
# list may keep another order: fluxbox's does.)
desk_stack() {
  local top w
  if [ -z "${wm:-}" ]; then
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'
    return
  fi
  for top in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    echo "$top"
    xwininfo -tree -id "$top" 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'
  done | grep -Fx -f <(command xdotool search --pid "$client_pid" 2>/dev/null | xargs printf '0x%x\n') |
    while read -r w; do
      xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && echo "$w"
    done
}
desk_hex() { printf '0x%x' "$1"; }
desk_visible_with_width() {
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" = "$1" ] && echo "$w"
  done
}

# The combo: a click opens the list above everything, a click on its first entry closes it.
xdotool mousemove --window "$room" $((desk_bar_left + 50)) $((desk_bar_top + 8)) click 1
desk_list=""
for _ in $(seq 1 $((30 * patience))); do
  desk_list=$(desk_visible_with_width 90 | head -1)
  [ -n "$desk_list" ] && break
  sleep 0.1
done
[ -n "$desk_list" ] || {
  "$shot" "$out/room_combo_open.png"
  fail "a click on the chat-recipient combo opened no list (screen: $out/room_combo_open.png)"
}
# The list's entries: a line through its first one crosses the letters' colours (waited for
# until drawn).
desk_list_entries() {
  [ "$("$(dirname "$shot")/png_colours" "$1" \
      $(( $(xdotool getwindowgeometry --shell "$desk_list" | sed -n 's/^Y=//p') + 8 )) \
      $(xdotool getwindowgeometry --shell "$desk_list" | sed -n 's/^X=//p') \
      $(( $(xdotool getwindowgeometry --shell "$desk_list" | sed -n 's/^X=//p') + 89 )) 1)" -ge 3 ]
}
shot_until "$out/room_combo_open.png" "" desk_list_entries "$out/room_combo_open.png"
[ "$(desk_stack | head -1)" = "$(desk_hex "$desk_list")" ] ||
  fail "the combo's list is not on top (screen: $out/room_combo_open.png)"
[ "$("$(dirname "$shot")/png_colours" "$out/room_combo_open.png" \
      $(( $(xdotool getwindowgeometry --shell "$desk_list" | sed -n 's/^Y=//p') + 8 )) \
      $(xdotool getwindowgeometry --shell "$desk_list" | sed -n 's/^X=//p') \
      $(( $(xdotool getwindowgeometry --shell "$desk_list" | sed -n 's/^X=//p') + 89 )) 1)" -ge 3 ] ||
  fail "the combo's list shows no entries (screen: $out/room_combo_open.png)"
echo "e2e: chat-recipient list open, window $desk_list; screenshot $out/room_combo_open.png"
xdotool mousemove --window "$desk_list" 30 8 click 1
for _ in $(seq 1 30); do
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$desk_list" || break
  sleep 0.1
done
xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$desk_list" &&
  fail "choosing an entry did not close the combo's list"
# The combo's face (90 wide, 5 into the tool bar) is drawn again with the entry.
shot_settled "$out/room_combo_chosen.png" "$room" $((desk_bar_left + 5)) "$desk_bar_top" 90 20 ||
  fail "the combo was not drawn again after the choice (screen: $out/room_combo_chosen.png)"
echo "e2e: an entry chosen, the list closed; screenshot $out/room_combo_chosen.png"

# The seal dialog (458 wide): the first performer (second member row) is the partner, then the
# seal button. Its title is checked in bytes (xdotool's name search needs a UTF-8 locale).
desk_members_left=$(( $(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p') - 5 - 4 - 250 ))
# Two presses on different windows: never a double click, however close together.
xdotool mousemove --window "$room" $((desk_members_left + 100)) $((65 + 1 + 25 + 20 + 10)) click 1
xdotool mousemove --window "$room" $((desk_bar_left + 355 + 10)) $((desk_bar_top + 2 + 10)) click 1
desk_seal=""
for _ in $(seq 1 $((50 * patience))); do
  desk_seal=$(desk_visible_with_width 458 | head -1)
  [ -n "$desk_seal" ] && break
  sleep 0.1
done
[ -n "$desk_seal" ] || { "$shot" "$out/room_seal_failed.png"; fail "the seal button opened no seal dialog (screen: $out/room_seal_failed.png)"; }
case "$(xdotool getwindowname "$desk_seal")" in
  *盖章*) ;;
  *) fail "the seal dialog carries no caption as its title: \"$(xdotool getwindowname "$desk_seal")\"" ;;
esac
# A click on the room (the member panel's empty rows) keeps the dialog in front.
xdotool mousemove --window "$room" $((desk_members_left + 100)) $((65 + 1 + 25 + 20 * 8)) click 1
# The program reads its input in order: once the emoticon button (180 into the tool bar, 20
# square) lights under the pointer that moved there after the click, the click was answered,
# and any raise it made was asked of the X server.
point_until_lit "$room" $((desk_bar_left + 180 + 10)) $((desk_bar_top + 2 + 10)) \
  $((desk_bar_left + 180)) $((desk_bar_top + 2)) 20 20 ||
  fail "the emoticon button did not light under the pointer"
"$shot" "$out/room_seal_in_front.png" || fail "no screenshot of the seal dialog"
desk_order=$(desk_stack)
desk_seal_at=$(echo "$desk_order" | grep -nx "$(desk_hex "$desk_seal")" | cut -d: -f1)
desk_room_at=$(echo "$desk_order" | grep -nx "$(desk_hex "$room")" | cut -d: -f1)
echo "e2e: seal dialog \"$(xdotool getwindowname "$desk_seal")\" at $desk_seal_at from the top, room at $desk_room_at; screenshot $out/room_seal_in_front.png"
[ -n "$desk_seal_at" ] && [ -n "$desk_room_at" ] && [ "$desk_seal_at" -lt "$desk_room_at" ] ||
  fail "the seal dialog fell behind the room (screen: $out/room_seal_in_front.png)"
# Its close button (the top right corner) closes it.
desk_seal_width=$(xdotool getwindowgeometry --shell "$desk_seal" | sed -n 's/^WIDTH=//p')
xdotool mousemove --window "$desk_seal" $((desk_seal_width - 52 + 23)) $((2 + 8)) click 1
for _ in $(seq 1 30); do
  xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$desk_seal" || break
  sleep 0.1
done
xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$desk_seal" &&
  fail "the seal dialog's close button did not close it"

# The room over the lobby. Drags go through the X server in steps at a person's pace, a pause
# apart from any click before, so no press makes a double click; the callers wait for the room
# to stand where the drag took it.
desk_drag() {
  sleep 0.6  # a person's pace: a press where the last drag's began is no double click
  xdotool mousemove "$1" "$2" mousedown 1
  for i in 1 2 3 4 5; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 5)) $(($2 + ($4 - $2) * i / 5))
  done
  xdotool mouseup 1
}
desk_geometry() { xdotool getwindowgeometry --shell "$1" | sed -n "s/^$2=//p"; }
desk_room_x=$(desk_geometry "$room" X) desk_room_y=$(desk_geometry "$room" Y)
# The room's caption strip, right of its title box: 700 pixels in, 15 down.
# The desktop window follows the window layer a moment later: wait until it stands at $1,$2.
desk_wait_at() {
  for _ in $(seq 1 $((50 * patience))); do
    [ "$(desk_geometry "$room" X),$(desk_geometry "$room" Y)" = "$1,$2" ] && return 0
    sleep 0.1
  done
  return 1
}
desk_drag $((desk_room_x + 700)) $((desk_room_y + 15)) $((desk_room_x + 950)) $((desk_room_y + 265))
desk_wait_at $((desk_room_x + 250)) $((desk_room_y + 250))
desk_room_x=$(desk_geometry "$room" X) desk_room_y=$(desk_geometry "$room" Y)
desk_lobby_x=$(desk_geometry "$window" X) desk_lobby_y=$(desk_geometry "$window" Y)
[ "$desk_room_y" -gt "$((desk_lobby_y + 150))" ] || fail "the room did not follow its caption ($desk_room_x, $desk_room_y)"
# The lobby shows: a click on its first zone (the left strip the room left free) restores it and
# loads the zone's page.
desk_zone_pages() { grep '"dir":"http"' "$work/exchange.jsonl" 2>/dev/null | grep '"path":"/zone.aspx"' | grep -c '"status":200'; }
desk_zones=$(desk_zone_pages)
# Under a window manager the minimised lobby is off the screen: a person brings it back from the
# manager's task list first.
[ -n "$wm" ] && xdotool windowactivate --sync "$window" 2>/dev/null &&
  desk_lobby_x=$(desk_geometry "$window" X) desk_lobby_y=$(desk_geometry "$window" Y)
xdotool mousemove $((desk_lobby_x + 5 + 1 + 100)) $((desk_lobby_y + 31 + 81 + 55 + 32)) click 1
desk_zone_seen=""
for _ in $(seq 1 $((100 * patience))); do
  [ "$(desk_zone_pages)" -gt "$desk_zones" ] && { desk_zone_seen=1; break; }
  sleep 0.1
done
# The room has no owner: the clicked lobby comes in front of it (restored, then raised).
desk_lobby_in_front() {
  [ "$(desk_stack | grep -nx "$(desk_hex "$window")" | cut -d: -f1)" -lt \
    "$(desk_stack | grep -nx "$(desk_hex "$room")" | cut -d: -f1)" ]
}
for _ in $(seq 1 $((50 * patience))); do desk_lobby_in_front && break; sleep 0.1; done
# The zone page is drawn (the page view 297, 112 into the lobby).
shot_settled "$work/lobby_beside_room.png" "$window" 297 112 480 170 ||
  { "$shot" "$out/lobby_beside_room.png"; fail "the lobby's zone page was not drawn (screen: $out/lobby_beside_room.png)"; }
"$shot" "$out/lobby_beside_room.png" || fail "no screenshot of the lobby beside the room"
[ -n "$desk_zone_seen" ] || fail "the lobby ignored a click on a zone while the room is open (screen: $out/lobby_beside_room.png)"
desk_lobby_in_front || fail "the clicked lobby stayed behind the room (screen: $out/lobby_beside_room.png)"
echo "e2e: the lobby answered a zone click beside the open room and came in front of it; screenshot $out/lobby_beside_room.png"
# The room back in front (a click on its member panel's empty rows, outside the lobby), then
# dragged over the lobby and back.
xdotool mousemove $((desk_room_x + 860)) $((desk_room_y + 250)) click 1
# The room in front, and the lobby's strip above it drawn whole (it is what the drag passes).
for _ in $(seq 1 $((50 * patience))); do desk_lobby_in_front || break; sleep 0.1; done
desk_lobby_in_front && fail "a click on the room did not bring it in front of the lobby"
shot_settled "$work/lobby_strip_before.png" "" "$desk_lobby_x" "$desk_lobby_y" \
  "$(desk_geometry "$window" WIDTH)" $((desk_room_y - desk_lobby_y)) ||
  fail "the lobby above the room was not drawn (picture: $work/lobby_strip_before.png)"
desk_room_logins() { grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":261' | grep -c '"result":0,'; }
desk_logins_before=$(desk_room_logins)
"$shot" "$out/lobby_before_drag.png" || fail "no screenshot before the drag"
desk_before_ms=$(($(date +%s%3N) - restart_start_ms))
desk_before_x=$(desk_geometry "$room" X) desk_before_y=$(desk_geometry "$room" Y)
desk_room_w=$(desk_geometry "$room" WIDTH)
desk_drag $((desk_room_x + 900)) $((desk_room_y + 15)) $((desk_room_x + 650)) $((desk_room_y - 235))
desk_wait_at $((desk_room_x - 250)) $((desk_room_y - 250)) || fail "the room did not follow its caption over the lobby"
desk_drag $((desk_room_x + 650)) $((desk_room_y - 235)) $((desk_room_x + 900)) $((desk_room_y + 15))
desk_wait_at "$desk_room_x" "$desk_room_y"
# What the room uncovered is drawn again: the lobby's strip above the room stopped changing.
shot_settled "$work/lobby_strip_after.png" "" "$desk_lobby_x" "$desk_lobby_y" \
  "$(desk_geometry "$window" WIDTH)" $((desk_room_y - desk_lobby_y)) ||
  fail "the lobby above the room was not drawn again (picture: $work/lobby_strip_after.png)"
"$shot" "$out/lobby_after_drag.png" || fail "no screenshot after the drag"
desk_after_ms=$(($(date +%s%3N) - restart_start_ms))
# The lobby's and the room's keep-alive answers (every 20 s) carry the lobby's online counts
# and the room header's clock: those that came between the two screenshots, in the site's
# milliseconds since its restart.
desk_keepalives=$(tail -n +"$restart_log_from" "$work/exchange.jsonl" | grep '"dir":"out"' |
  grep -E '"type":29[,}]' | sed -n 's/.*"server":"\([^"]*\)".*"t":\([0-9]*\),.*/\2 \1/p' |
  awk -v from="$desk_before_ms" -v to="$desk_after_ms" '$1 >= from && $1 <= to' | tr '\n' ' ')
echo "e2e: drag screenshots at ${desk_before_ms} and ${desk_after_ms} ms after the site's restart; keep-alive answers between: ${desk_keepalives:-none}"
# The lobby's strips the room left free again: above the room, and left of it.
desk_room_x=$(desk_geometry "$room" X) desk_room_y=$(desk_geometry "$room" Y)
[ "$desk_room_x,$desk_room_y" = "$desk_before_x,$desk_before_y" ] ||
  fail "the room did not come back to $desk_before_x,$desk_before_y but to $desk_room_x,$desk_room_y (screen: $out/lobby_after_drag.png)"
[ $((desk_room_y - desk_lobby_y)) -ge 100 ] && [ $((desk_room_x - desk_lobby_x)) -ge 100 ] ||
  fail "too little of the lobby shows beside the room to compare"
[ "$(desk_stack | grep -nx "$(desk_hex "$room")" | cut -d: -f1)" -lt \
  "$(desk_stack | grep -nx "$(desk_hex "$window")" | cut -d: -f1)" ] ||
  fail "the room is not over the lobby (screen: $out/lobby_after_drag.png)"
# A room entered again between the two screenshots changes the lobby's own counts and the
# room's clock: that is a fault of its own, told as such rather than as drag leftovers.
[ "$(desk_room_logins)" = "$desk_logins_before" ] ||
  fail "the room was entered again during the drag ($desk_logins_before accepted room logins before, $(desk_room_logins) after)"
desk_lobby_w=$(desk_geometry "$window" WIDTH) desk_lobby_h=$(desk_geometry "$window" HEIGHT)
# Only what the drag passed over is compared: the room moved 250 pixels up and left and back,
# so the lobby's pixels it can have covered lie right of and below the room's top-left corner at
# the far end of the drag. The rest of the lobby (pages) may change meanwhile.
desk_cover_x=$((desk_room_x - 250)) desk_cover_y=$((desk_room_y - 250))
[ "$desk_cover_x" -lt "$desk_lobby_x" ] && desk_cover_x=$desk_lobby_x
[ "$desk_cover_y" -lt "$desk_lobby_y" ] && desk_cover_y=$desk_lobby_y
desk_cover_right=$((desk_room_x + desk_room_w))
[ "$desk_cover_right" -gt $((desk_lobby_x + desk_lobby_w)) ] && desk_cover_right=$((desk_lobby_x + desk_lobby_w))
# The lobby's live figures are left out too: the online count above the zone list (the list
# panel sits 1, 81 into the lobby, its count line 8 down) and each zone row's lines under its
# name (rows 64 high from 55 down; the count 32 to 44 into a row, the description below it)
# change whenever a keep-alive answer brings new counts, every 20 s, however still the lobby is
# otherwise: a zone's first count adds a line and moves its description down. The answer can
# come just before the first screenshot, with the list's repaint still due. The rows' icons,
# names and backgrounds are compared.
desk_panel_x=$((desk_lobby_x + 5 + 1)) desk_panel_y=$((desk_lobby_y + 31 + 81))
desk_live="$desk_panel_x $((desk_panel_y + 4)) 280 20"
for desk_row in $(seq 0 $((desk_lobby_h / 64))); do
  desk_live="$desk_live $((desk_panel_x + 56)) $((desk_panel_y + 55 + 64 * desk_row + 28)) 224 34"
done
# shellcheck disable=SC2086 # $desk_live is a list of rectangles
desk_top=$("$desk_same" "$out/lobby_before_drag.png" "$out/lobby_after_drag.png" \
  "$desk_cover_x" "$desk_cover_y" $((desk_cover_right - desk_cover_x)) $((desk_room_y - desk_cover_y)) \
  $desk_live)
# The lobby's bottom 24 rows hold the broadcast strip, whose text scrolls: they are left out.
# shellcheck disable=SC2086
desk_left=$("$desk_same" "$out/lobby_before_drag.png" "$out/lobby_after_drag.png" \
  "$desk_cover_x" "$desk_room_y" $((desk_room_x - desk_cover_x)) \
  $((desk_lobby_y + desk_lobby_h - 24 - desk_room_y)) $desk_live)
echo "e2e: lobby pixels changed by dragging the room over it and back: $desk_top above, $desk_left beside; screenshots $out/lobby_before_drag.png $out/lobby_after_drag.png"
[ "$desk_top" -le 100 ] && [ "$desk_left" -le 100 ] ||
  fail "the lobby kept what the room left on it (screens: $out/lobby_before_drag.png $out/lobby_after_drag.png)"
