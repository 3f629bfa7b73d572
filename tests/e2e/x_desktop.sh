# Ending the processes a script started, finding the program's windows and logging in through
# the X server, for scripts that drive the client under Xvfb (the real-window tests and the
# benches on a display). Source it; it needs xdotool.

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

# The id of a visible window of $1 x $2 pixels once one shows, looked for every tenth of a second
# $3 times at the most; nothing (and false) when none did.
wait_for_window_of_size() {
  local w
  for _ in $(seq 1 "$3"); do
    w=$(window_of_size "$1" "$2")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits for the client's main window (its caption begins with the brand name) and its visible
# 404 x 330 login dialog; sets $window and $login, and fails when either does not come.
wait_for_main_and_login() {
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Plinovo" 2>/dev/null | head -1)
  [ -n "$window" ] || fail "no main window appeared"
  login=$(wait_for_window_of_size 404 330 $((100 * ${patience:-1}))) ||
    fail "no login dialog appeared"
}

# Clicks the maximise button of the main window $window (40 x 16 at right - 92, 2 of its client
# area) and waits up to 5 s times $patience for the window to be $1 pixels wide: 800 when the
# click gives a window that fills the screen its normal size, the screen's width when it
# maximises one. False when it did not become so.
click_maximise_until_width() {
  local width
  width=$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')
  xdotool mousemove --window "$window" $((width - 92 + 20)) 10 click 1
  for _ in $(seq 1 $((50 * ${patience:-1}))); do
    [ "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p')" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Under a window manager a search for windows by name also finds the manager's own windows (the
# frames around the client's, of the same size, since the client's carry no decorations): after
# this call, searches (the script's, its steps' and window_of_size's) keep to the client's
# windows, which carry its process id $client_pid. The client's windows are listed once the
# search is over, since it may wait for a new one.
searches_keep_to_the_client() {
  xdotool() {
    if [ "${1:-}" = search ] && [ -n "$client_pid" ]; then
      local found
      found=$(command xdotool "$@") || return
      [ -n "$found" ] &&
        printf '%s\n' "$found" | grep -Fx -f <(command xdotool search --pid "$client_pid" 2>/dev/null)
    else
      command xdotool "$@"
    fi
  }
}

# The client started by start_e2e_client traces its windows into its log ($client_log): which of
# its desktop library's windows each X window is, and each time the library reports a window
# gaining the keyboard (its window event 12), which it does a little after the X server's focus
# change, once the change has settled.
# The library's number for X window $1.
sdl_window_of() {
  sed -n "s/^present: .* is sdl window \([0-9]*\), x window $(printf '0x%x' "$1")\$/\1/p" \
    "$client_log" 2>/dev/null | tail -n 1
}
# How many times the program saw X window $1 gain the keyboard.
focus_gains() {
  local sdl
  sdl=$(sdl_window_of "$1")
  [ -n "$sdl" ] || { echo 0; return; }
  grep -c "^present [0-9]*: sdl window $sdl event 12 " "$client_log"
}
# Whether the program holds that window $1 has the keyboard: its last gain or loss was a gain.
program_has_focus() {
  local sdl
  sdl=$(sdl_window_of "$1")
  [ -n "$sdl" ] &&
    grep -E "^present [0-9]*: sdl window $sdl event 1[23] " "$client_log" | tail -n 1 |
      grep -q ' event 12 '
}
# Moves the X input focus to window $1 and waits (5 s times $patience at the most) until the
# program saw it gain the keyboard; false when it did not. A client not started by
# start_e2e_client (a bench's) has no trace: the library's settling time (200 ms) is waited then.
focus_and_wait() {
  local gains
  if [ -z "${client_log:-}" ]; then
    xdotool windowfocus "$1"
    sleep 0.3  # no trace to wait on: longer than the desktop library takes to settle a focus change
    return 0
  fi
  # Counted first: the program may move the focus there itself meanwhile (a window of its own
  # going).
  gains=$(focus_gains "$1")
  # Already there for the X server: a focus that does not move brings the program no event (a
  # window it showed itself, as a mike slot's toolbar, may hold the keyboard in its own reckoning
  # then; the click that follows gives it back).
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
  xdotool windowfocus "$1"
  for _ in $(seq 1 $((50 * ${patience:-1}))); do
    [ "$(focus_gains "$1")" -gt "$gains" ] && return 0
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && program_has_focus "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Waits (5 s times $patience at the most) until window $1 has the X input focus and the program
# saw it gain the keyboard (one it gave the focus itself, as a dialog closing does); false when
# not.
wait_program_focus() {
  for _ in $(seq 1 $((50 * ${patience:-1}))); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && program_has_focus "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Logs in as account $3 with password $4 through the login dialog $2 of main window $1.
# There is no window manager in Xvfb, so this does what one does: brings the dialog to the front
# and moves the input focus to it (away first, so that the program sees the dialog gain it),
# each time until the program saw the focus arrive. Then it types into the account box (the
# combo's edit) and the password box, at their places in the dialog's client coordinates, and
# presses Return.
log_in_through_x() {
  local window=$1 login=$2 account=$3 password=$4
  xdotool windowraise "$login"
  focus_and_wait "$window" || echo "e2e: the program did not see the main window take the keyboard" >&2
  focus_and_wait "$login" || echo "e2e: the program did not see the login dialog take the keyboard" >&2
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

# Screenshots through $shot of window $2 (the whole screen when empty) into $1, a tenth of a
# second apart, until the command that follows succeeds (it looks at $1); false when it never did
# within 5 s times $patience. A script waits this way for what it asserts to be drawn, however
# slow the machine, and the picture it then asserts on is the last one.
shot_until() {
  local png=$1 win=$2
  shift 2
  for _ in $(seq 1 $((50 * ${patience:-1}))); do
    "$shot" "$png" ${win:+"$win"} || return 1
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# Whether $1 shows a finished drawing in the rectangle $2 $3 $4 $5 (the whole picture when not
# given): the same pixels there as the picture taken before it (kept beside it), and more than
# one colour along the rectangle's middle row, or the rows a quarter from its top or its bottom
# (what is not drawn yet is blank; a page may have a blank line across its middle). With
# shot_until: that part of the window stopped changing, so what it shows is what it will show.
shot_settled_now() {
  local png=$1 before="$1.before.png" x=${2:-0} y=${3:-0} w=${4:-100000} h=${5:-} same colours row
  if [ -z "$h" ]; then
    h=$(od -An -tu1 -j20 -N4 "$png" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }')
  fi
  if [ ! -e "$before" ]; then cp "$png" "$before"; return 1; fi
  same=$("$(dirname "$shot")/png_diff" "$before" "$png" "$x" "$y" "$w" "$h")
  cp "$png" "$before"
  [ "${same:-1}" -eq 0 ] || return 1
  for row in $((y + h / 2)) $((y + h / 4)) $((y + h * 3 / 4)); do
    colours=$("$(dirname "$shot")/png_colours" "$png" "$row" "$x" $((x + w - 1)) 1)
    [ "${colours:-0}" -gt 1 ] && return 0
  done
  return 1
}
# Screenshots of window $2 into $1 until it shows a finished drawing (shot_settled_now), in the
# rectangle $3 $4 $5 $6 when given (a window with live parts: video, a moving strip).
shot_settled() {
  local png=$1 win=$2 settled
  shift 2
  rm -f "$png.before.png"
  shot_until "$png" "$win" shot_settled_now "$png" "$@"
  settled=$?
  rm -f "$png.before.png"
  return $settled
}

# The room's host window: the visible top-level window of the room's width, once it shows
# (looked for every tenth of a second for 5 s times $patience); nothing (and false) when none did.
wait_for_room_window() {
  local w
  for _ in $(seq 1 $((50 * ${patience:-1}))); do
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
      [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" = 1024 ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# Screenshots of room window $1 into $work/room_bar.png until its tool bar (3 + 236 in,
# 3 + 94 + 24 above the window's bottom, 500 x 24) is drawn whole; false when it was not.
room_tool_bar_settled() {
  shot_settled "$work/room_bar.png" "$1" $((3 + 236)) \
    $(($(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p') - 3 - 94 - 24)) 500 24
}

# Screenshots of window $2 into $1 until the rectangle $4 $5 $6 $7 differs from picture $3 (of
# the same window, taken before what changes it) and shows a finished drawing there
# (shot_settled_now): a page that replaced another, drawn whole. False when it did not within 5 s
# times $patience.
shot_changed() {
  local png=$1 win=$2 before=$3 settled
  shift 3
  rm -f "$png.before.png"
  shot_until "$png" "$win" changed_and_settled_now "$png" "$before" "$@"
  settled=$?
  rm -f "$png.before.png"
  return $settled
}
changed_and_settled_now() {
  local png=$1 before=$2 changed
  shift 2
  changed=$("$(dirname "$shot")/png_diff" "$before" "$png" "$@")
  [ "${changed:-0}" -gt 0 ] || return 1
  shot_settled_now "$png" "$@"
}
# Moves the pointer onto $2, $3 of window $1 and waits until the window's rectangle $4 $5 $6 $7
# shows the program saw it arrive (a button's lit face); false when nothing changed there within
# 5 s times $patience. A press that follows finds the control lit, as a person's does.
point_until_lit() {
  local win=$1 x=$2 y=$3 png="$work/pointed.png"
  shift 3
  "$shot" "$png.unlit.png" "$win" || return 1
  xdotool mousemove --window "$win" "$x" "$y"
  shot_until "$png" "$win" pixels_differ "$png.unlit.png" "$png" "$@"
}
pixels_differ() {
  local changed
  changed=$("$(dirname "$shot")/png_diff" "$@")
  [ "${changed:-0}" -gt 0 ]
}

# The real-window tests' start-up (start_xvfb serves the benches too). Each needs $work (the
# run's folder) and a fail function, and waits up to 5 s times $patience (1 when unset); each
# sets the pid variable the caller's stop handler kills.

# Exits 77 (skipped) unless every program named is installed.
skip_without() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "e2e: skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
  done
}
# Fails unless every program named is installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
  done
}

# Whether a client gets an answer from display $1, served by $xvfb_pid, within the wait: on a
# loaded machine a window manager started as soon as the socket is there could find no server.
display_answers() {
  command -v xdotool >/dev/null || return 0
  for _ in $(seq 1 $((50 * ${patience:-1}))); do
    DISPLAY=$1 xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Starts Xvfb on the first free display from :$1 to :$2 (no socket and no lock for it, and Xvfb
# keeps running there) and exports DISPLAY; exits 77 (skipped) when none would start.
start_xvfb() {
  local n
  display=""
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # The display is ours only when the lock names our server: two scripts starting at once may
    # both try it, and the socket seen may be the other one's.
    for _ in $(seq 1 $((50 * ${patience:-1}))); do
      [ -e "/tmp/.X11-unix/X$n" ] && [ -s "/tmp/.X$n-lock" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] &&
       [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ] &&
       display_answers ":$n"; then
      display=":$n"
      break
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  if [ -z "$display" ]; then
    cat "$work/xvfb.log" >&2
    echo "e2e: skipped: Xvfb could not start on any display from :$1 to :$2"
    exit 77
  fi
  export DISPLAY=$display
}

# Starts openbox on $DISPLAY with a private configuration folder below $work and waits until it
# has taken the display (the root window names it); sets wm_pid.
start_openbox() {
  mkdir -p "$work/wm"
  HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  wait_for_window_manager openbox
}

# Starts window manager $1 (openbox, fluxbox, icewm or xfwm4) as start_openbox does, each with its own
# configuration below $work (its defaults: Alt+F4 closes the focused window, a click focuses);
# sets wm_pid. Fluxbox sets no wallpaper: its helper finds no program for it on Xvfb and says so
# in a box of its own, which would take the keyboard from the program under test.
start_window_manager() {
  case "$1" in
    openbox) start_openbox; return ;;
    fluxbox)
      mkdir -p "$work/wm/.fluxbox"
      echo 'background: unset' >"$work/wm/.fluxbox/overlay"
      HOME="$work/wm" fluxbox >"$work/wm.log" 2>&1 & ;;
    icewm) mkdir -p "$work/wm"; HOME="$work/wm" icewm >"$work/wm.log" 2>&1 & ;;
    xfwm4)
      # It wants a session bus: one of its own, which ends when xfwm4 does. wm_pid is xfwm4's.
      mkdir -p "$work/wm"
      HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" dbus-run-session -- \
        bash -c 'echo $$ >"$1"; exec xfwm4 --compositor=off --sm-client-disable' xfwm4 \
        "$work/wm.pid" >"$work/wm.log" 2>&1 &
      for _ in $(seq 1 $((100 * ${patience:-1}))); do [ -s "$work/wm.pid" ] && break; sleep 0.1; done
      [ -s "$work/wm.pid" ] || { cat "$work/wm.log" >&2; fail "xfwm4 did not start"; }
      wm_pid=$(cat "$work/wm.pid")
      wait_for_window_manager "$1"
      return ;;
    *) fail "unknown window manager \"$1\"" ;;
  esac
  wm_pid=$!
  wait_for_window_manager "$1"
}

# Waits until window manager $1, started as $wm_pid and logging to $work/wm.log, has taken the
# display and is ready (the root window names it and the work area it leaves free, which each
# sets once its own panels are placed); fails when it ended or did not get ready in time.
wait_for_window_manager() {
  for _ in $(seq 1 $((100 * ${patience:-1}))); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= ' && return 0
    kill -0 "$wm_pid" 2>/dev/null || { cat "$work/wm.log" >&2; fail "$1 did not start"; }
    sleep 0.1
  done
  fail "$1 did not take the display"
}

# A value of the running test site's state file.
state_value() { sed -n "s/^$1=//p" "$work/site.state" 2>/dev/null; }

# Starts the test site from $site_data with the scenario $work/scenario.json, logging its
# exchanges to $work/exchange.jsonl, and waits until it is ready.
start_e2e_site() {
  "$sitesim" --site "$site_data/site.xml" --files "$site_data/files" --no-bots \
    --scenario "$work/scenario.json" \
    --state "$work/site.state" --log "$work/exchange.jsonl" 2>"$work/sitesim.err" &
  site_pid=$!
  for _ in $(seq 1 $((100 * patience))); do
    [ "$(state_value ready)" = 1 ] && break
    kill -0 "$site_pid" 2>/dev/null || { cat "$work/sitesim.err" >&2; fail "the test site did not start"; }
    sleep 0.1
  done
  [ "$(state_value ready)" = 1 ] || fail "the test site did not get ready"
}

# Starts the client $plinovo with private user folders below $1 ($work when not given), pointed at
# the test site whose state file (site.state) is there, tracing its windows into its log; sets
# client_pid and client_log.
start_e2e_client() {
  local dir=${1:-$work} d host port
  for d in documents appdata temp config runtime home; do mkdir -p "$dir/$d"; done
  host=$(sed -n 's/^host=//p' "$dir/site.state") port=$(sed -n 's/^site_query_port=//p' "$dir/site.state")
  HOME="$dir/home" PLINOVO_SITE_QUERY_HOSTS=$host PLINOVO_SITE_QUERY_PORT=$port \
  PLINOVO_DOCUMENTS_DIR="$dir/documents" PLINOVO_APPDATA_DIR="$dir/appdata" \
  PLINOVO_TEMP_DIR="$dir/temp" PLINOVO_CONFIG_DIR="$dir/config" PLINOVO_RUNTIME_DIR="$dir/runtime" \
  PLINOVO_PRESENT_TRACE=1 "$plinovo" >"$dir/client.log" 2>&1 &
  client_pid=$! client_log=$dir/client.log
}

# From the logged-in main window $window ($main_width wide): its close button (52 in from its
# right) brings the 320 x 160 exit dialog, whose "切换用户" (50, 50, 80 x 84) brings the login
# dialog back, raised and focused; sets $login. A click on a main window still disabled by a
# closing modal dialog is lost, so a person would click again, and so does this. $1 names the
# screenshot saved when it fails.
back_to_login_through_exit_dialog() {
  local exit_dialog=""
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" $((main_width - 52 + 23)) 10 click 1
    exit_dialog=$(wait_for_window_of_size 320 160 $((20 * patience))) && break
  done
  [ -n "$exit_dialog" ] || { "$shot" "$1"; fail "the close button showed no exit dialog (screen: $1)"; }
  # A caller that looks at the dialog itself (its title) defines on_exit_dialog.
  if declare -F on_exit_dialog >/dev/null; then on_exit_dialog "$exit_dialog"; fi
  xdotool mousemove --window "$exit_dialog" $((50 + 40)) $((50 + 42)) click 1
  login=$(wait_for_window_of_size 404 330 $((50 * patience))) ||
    { "$shot" "$1"; fail "切换用户 brought no login dialog back (screen: $1)"; }
  xdotool windowraise "$login"
  focus_and_wait "$login" || { "$shot" "$1"; fail "the login dialog did not take the keyboard (screen: $1)"; }
}

# A test's EXIT trap: ends the processes given after the status $1, then removes the run's folder
# $work after a pass or a skip, or keeps it for a look (and says where) after a failure or with
# PLINOVO_E2E_KEEP set. Call it first thing in the trap, with $?.
end_e2e_run() {
  local status=$1
  shift
  end_processes "$@"
  if { [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; } && [ -z "${PLINOVO_E2E_KEEP:-}" ]; then
    rm -rf "$work"
  else
    echo "e2e: logs kept in $work" >&2
  fi
}

# Ends each process given (TERM, KILL after 5 s) and reaps it; empty or gone ones are skipped.
end_processes() {
  local pid
  for pid in "$@"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
}
