# The options dialog's pages with check boxes, each shown by its row in the list (60 across,
# 140 + 24 * row + 12 down): the square of each check box sits level with its label. The pages
# lie 130, 35 into the dialog; a check box's row is 22 high, its square at the row's left and its
# label 22 further right. In each page's screenshot the middle of the rows the square's frame
# reaches and the middle of the label's ink are at most 2 pixels apart. The voice page (row 4),
# which the dialog shows when this step starts, has no labelled check box; its picture is kept
# for a person to look at.
#   page name, list row, check box row's left and top in the page
check_box_pages=(
  "basic 2 50 75"
  "sound 3 252 175"
  "video 5 260 44"
  "password 6 45 60"
)
ink_rows="$(dirname "$shot")/png_ink_rows"
# The voice page was drawn before this step (its level meter may keep moving).
"$shot" "$work/check_pages_before.png" "$options" || fail "no screenshot of the options dialog"
cp "$work/check_pages_before.png" "$out/options_page_voice.png"
echo "e2e: options page voice; screenshot $out/options_page_voice.png"
for entry in "${check_box_pages[@]}"; do
  read -r page row box_x box_y <<<"$entry"
  x=$((130 + box_x)) y=$((35 + box_y))
  xdotool mousemove --window "$options" 60 $((140 + 24 * row + 12)) click 1
  # The check box's row changed and settled (the rest of a page may move: the video preview).
  shot_changed "$work/check_page_$page.png" "$options" "$work/check_pages_before.png" "$x" "$y" 120 22 ||
    fail "the $page row showed no page (picture: $work/check_page_$page.png)"
  cp "$work/check_page_$page.png" "$out/options_page_$page.png"
  cp "$work/check_page_$page.png" "$work/check_pages_before.png"
  read -r box_top box_bottom <<<"$("$ink_rows" "$out/options_page_$page.png" "$x" "$y" 13 22)"
  read -r label_top label_bottom <<<"$("$ink_rows" "$out/options_page_$page.png" $((x + 22)) "$y" 24 22)"
  echo "e2e: options page $page: check box rows $box_top-$box_bottom, label rows $label_top-$label_bottom; screenshot $out/options_page_$page.png"
  [ "$box_top" != none ] && [ "$label_top" != none ] ||
    fail "the $page page shows no check box or no label in its row (screen: $out/options_page_$page.png)"
  apart=$(((box_top + box_bottom) - (label_top + label_bottom)))
  [ "${apart#-}" -le 4 ] ||
    fail "the $page page's check box sits $((apart / 2)) pixels from its label's middle (screen: $out/options_page_$page.png)"
done
