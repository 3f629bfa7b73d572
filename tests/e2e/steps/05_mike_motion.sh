# The scripted performer's mike is a moving picture: the site publishes it compressed through
# the media relay, the client decodes and draws it. Two screenshots a moment apart show
# different colours along a line across the first public mike slot (its colour bars move one
# step a frame, ten frames a second).
motion_line() { "$colours" "$1" 150 20 220 4 line; }
"$shot" "$out/room_mike_1.png" "$room" || fail "no screenshot of the first mike slot"
mike_moved=0
for _ in $(seq 1 $((20 * patience))); do
  sleep 0.3
  "$shot" "$out/room_mike_2.png" "$room" || fail "no second screenshot of the first mike slot"
  if [ "$(motion_line "$out/room_mike_1.png")" != "$(motion_line "$out/room_mike_2.png")" ]; then
    mike_moved=1
    break
  fi
done
echo "e2e: first public mike moving: $mike_moved; screenshots $out/room_mike_1.png, $out/room_mike_2.png"
[ "$mike_moved" = 1 ] || fail "the first public mike shows a still picture (screens: $out/room_mike_1.png, $out/room_mike_2.png)"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended showing a moving mike: $(cat "$work/client.log")"
