# Finding the program's windows and logging in through the X server, for scripts that drive the
# client under Xvfb (the real-window test and the idle bench). Source it; it needs xdotool.

# The id of a visible window of $1 x $2 pixels, or nothing.
window_of_size() {
  local w
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    if [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" = "$1" ] &&
       [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^HEIGHT=//p')" = "$2" ]; then
      echo "$w"
      return
    fi
  done
}

# Logs in as account $3 with password $4 through the login dialog $2 of main window $1.
# There is no window manager in Xvfb, so this does what one does: brings the dialog to the front
# and moves the input focus to it (away first, so that the program sees the dialog gain it).
# Then it types into the account box (the combo's edit) and the password box, at their places
# in the dialog's client coordinates, and presses Return.
log_in_through_x() {
  local window=$1 login=$2 account=$3 password=$4
  xdotool windowraise "$login"
  xdotool windowfocus "$window"
  sleep 0.2
  xdotool windowfocus "$login"
  sleep 0.3
  xdotool mousemove --window "$login" 150 162 click 1
  xdotool type --delay 30 "$account"
  xdotool mousemove --window "$login" 190 194 click 1
  xdotool type --delay 30 "$password"
  xdotool key Return
}
