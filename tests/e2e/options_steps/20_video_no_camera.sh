# The video page without a camera: the options dialog's page list (10, 140 into the dialog,
# rows of 24 pixels) opens the video page (the sixth row); showing it a second time, after the
# first page, tries the camera again and the program's message box "没发现任何视频设备" appears
# over the disabled dialog. A click on its one button ("确定") closes it and the dialog takes
# input again.
option_row() { xdotool mousemove --window "$options" $((10 + 50)) $((140 + ($1 - 1) * 24 + 12)) click 1; }
visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
xdotool windowraise "$options"
option_row 6
sleep 0.5
option_row 1
sleep 0.5
windows_before=$(visible_windows)
option_row 6
box=""
for _ in $(seq 1 50); do
  box=$(comm -13 <(echo "$windows_before") <(visible_windows) | head -1)
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -z "$box" ]; then
  "$shot" "$out/video_no_camera_failed.png"
  fail "the video page without a camera showed no message box (screen: $out/video_no_camera_failed.png)"
fi
sleep 0.5  # drawn after it appeared
"$shot" "$out/video_no_camera_box.png" || fail "no screenshot of the message box"
box_width=$(xdotool getwindowgeometry --shell "$box" | sed -n 's/^WIDTH=//p')
box_height=$(xdotool getwindowgeometry --shell "$box" | sed -n 's/^HEIGHT=//p')
echo "e2e: message box $box ($box_width x $box_height) over the video page; screenshot $out/video_no_camera_box.png"
"$shot" "$out/video_no_camera_box_alone.png" "$box" || fail "no screenshot of the message box alone"
# Its text: several colours along the line through the first text line (the box's client
# starts under a 22-pixel caption; the text beside the icon 12 pixels into the client).
text_colours=$("$(dirname "$shot")/png_colours" "$out/video_no_camera_box_alone.png" $((22 + 3 + 18)) 60 \
  $((box_width - 20)) 1)
[ "${text_colours:-0}" -ge 3 ] || fail "the message box shows no text (screen: $out/video_no_camera_box.png)"
# The box's only button lies 12 pixels from its right edge, 10 above its bottom, 75 x 23.
xdotool mousemove --window "$box" $((box_width - 3 - 12 - 37)) $((box_height - 3 - 10 - 11)) click 1
closed=""
for _ in $(seq 1 50); do
  visible_windows | grep -qx "$box" || { closed=1; break; }
  sleep 0.1
done
[ -n "$closed" ] || { "$shot" "$out/video_no_camera_failed.png"; fail "a click on the message box's button did not close it (screen: $out/video_no_camera_failed.png)"; }
sleep 0.5
"$shot" "$out/video_page_no_camera.png" || fail "no screenshot of the video page"
echo "e2e: the message box's button closed it; screenshot $out/video_page_no_camera.png"
option_row 1
sleep 0.3
