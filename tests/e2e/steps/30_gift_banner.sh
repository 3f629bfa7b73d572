# The big-gift banner: the site announced a big gift ("mjor", "bigavatar", gift 511) soon after
# the room login; its page scrolls across the banner view, which lies 236 pixels into the room
# and 2 down, as wide as the room less 495, 60 high (the room 5 into its host window and 65
# down, so the banner box starts near 241, 67 of the host window). Two screenshots a second
# apart differ inside that box.
banner_sent=""
for _ in $(seq 1 $((50 * patience))); do
  if grep '"dir":"out"' "$work/exchange.jsonl" 2>/dev/null | grep '"type":296' | grep -q '"key":"mjor"'; then
    banner_sent=1
    break
  fi
  sleep 0.1
done
[ -n "$banner_sent" ] || fail "the site sent no big-gift announcement to the room"
banner_width=$(( $(xdotool getwindowgeometry --shell "$room" | sed -n 's/^WIDTH=//p') - 5 - 495 - 6 ))
# The pointer stays off the banner: a marquee may stop under it.
xdotool mousemove --window "$room" 120 30
# Compared a second apart, again and again until it moved: the announcement's page may not be
# written yet, on a loaded machine a screenshot may fall in the moment the text has just gone out
# and not yet come round, or the program may fall behind.
banner_moved=0
"$shot" "$out/room_banner_1.png" "$room" || fail "no screenshot of the banner"
for _ in $(seq 1 $((3 * patience))); do
  sleep 1
  "$shot" "$out/room_banner_2.png" "$room" || fail "no second screenshot of the banner"
  banner_moved=$("$(dirname "$shot")/png_diff" "$out/room_banner_1.png" "$out/room_banner_2.png" \
    $((5 + 236)) $((65 + 2)) "$banner_width" 60)
  [ "${banner_moved:-0}" -gt 20 ] && break
  cp "$out/room_banner_2.png" "$out/room_banner_1.png"
done
echo "e2e: big-gift banner: $banner_moved pixels changed in a second; screenshots $out/room_banner_1.png, $out/room_banner_2.png"
[ "${banner_moved:-0}" -gt 20 ] ||
  fail "the big-gift banner did not scroll (screens: $out/room_banner_1.png, $out/room_banner_2.png)"
# The announcement shows whole inside the banner: the gift's picture and its text share the
# banner's line, nothing of either drawn in the banner's last rows (a text below the picture was
# cut off there).
read -r banner_ink_top banner_ink_bottom <<<"$("$(dirname "$shot")/png_ink_rows" "$out/room_banner_2.png" \
  $((5 + 236)) $((65 + 2)) "$banner_width" 60)"
echo "e2e: big-gift banner: ink from row $banner_ink_top to $banner_ink_bottom of rows $((65 + 2))-$((65 + 2 + 59))"
[ "$banner_ink_top" != none ] && [ "${banner_ink_bottom:-0}" -lt $((65 + 2 + 60 - 4)) ] ||
  fail "the big-gift banner's announcement reaches its bottom edge, cut off (screen: $out/room_banner_2.png)"
