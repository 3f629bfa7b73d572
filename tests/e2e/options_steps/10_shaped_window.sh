# The options dialog's skin has transparent (magenta) corners, and the dialog cuts itself to its
# picture with a window region: the X server must hold that shape for its window, so the
# corners show the desktop and clicks there reach what lies below.
shape_report=$(xwininfo -shape -id "$options" 2>&1)
if printf '%s\n' "$shape_report" | grep -q "No window shape defined"; then
  printf '%s\n' "$shape_report" >&2
  fail "the options dialog's window region did not reach the X server"
fi
"$shot" "$out/options_shaped.png" || fail "no screenshot of the shaped options dialog"
echo "e2e: the options dialog is shaped on the X server: $(printf '%s\n' "$shape_report" | grep -i 'shape extents' | head -1 | sed 's/^ *//')"
