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
# The pauses are the desktop library's: it settles a focus change a little after the event, not
# on any event a script could wait for. Then it types into the account box (the combo's edit)
# and the password box, at their places in the dialog's client coordinates, and presses Return.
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

# Waits up to $2 tenths of a second for the test site's exchange log $1 to show a login it
# accepted (of user $3 when given); false when none came.
wait_for_accepted_login() {
  local log=$1 tries=$2 user=${3:-}
  for _ in $(seq 1 "$tries"); do
    if [ -z "$user" ]; then
      grep '"dir":"out"' "$log" 2>/dev/null | grep '"type":19' | grep -q '"result":0,' && return 0
    else
      grep '"dir":"out"' "$log" 2>/dev/null | grep '"type":19' | grep '"result":0,' |
        grep -q "\"user_id\":$user[,}]" && return 0
    fi
    sleep 0.1
  done
  return 1
}
