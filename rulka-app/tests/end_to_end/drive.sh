#!/bin/sh
# Runs inside xvfb-run: starts the program, drives it like a person with
# xdotool, screenshots the screen and records the program's exit status.
#   drive.sh PROGRAM WORKDIR SCENARIO
# Scenarios:
#   start-close   start, wait for the window, screenshot, ask it to close
#   model-save    point at the viewport, V (cylinder), ] (quarter turn about
#                 Y), Ctrl+Shift+S, type WORKDIR/out.astevarulka into the
#                 real zenity dialog, Return, Ctrl+Q
#   keys          open the scene page; rename the box from the outliner by
#                 typing its new name in one burst (xdotool type --delay 0)
#                 with the pointer on the viewport, Return; rename again,
#                 type, Escape, click the sidebar; close the scene page,
#                 click the sidebar's Details, Tab over the viewport, 5,
#                 click the viewport; save as WORKDIR/out.astevarulka
#                 through zenity, Ctrl+Q
# Leaves WORKDIR/shot.png, WORKDIR/status (the exit status) and, for
# model-save and keys, WORKDIR/out.astevarulka.
set -u
program=$1
work=$2
scenario=$3
"$program" >"$work/stdout" 2>"$work/stderr" &
pid=$!
fail() {
  echo "$1" >"$work/driver-error"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 0
}
# No window manager: windows are found by pid or class and focused by hand.
win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
[ -n "$win" ] || fail "no window of the program appeared"
# wait_for_title TEXT MESSAGE: waits up to a minute for the window title to
# hold TEXT, else fails with MESSAGE.
wait_for_title() {
  i=0
  until xdotool getwindowname "$win" 2>/dev/null | grep -q "$1"; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "$2"
    sleep 0.1
  done
}
# save_as_and_quit: Ctrl+Shift+S, WORKDIR/out.astevarulka typed into the real
# zenity dialog, Return, Ctrl+Q.
save_as_and_quit() {
  xdotool key --window "$win" ctrl+shift+s
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --class zenity 2>/dev/null | head -1)
  [ -n "$dialog" ] || fail "the save dialog did not appear"
  sleep 1
  xdotool windowfocus --sync "$dialog"
  # GTK's file chooser: the name field has the focus; replace its text.
  xdotool key --window "$dialog" ctrl+a
  xdotool type --window "$dialog" --delay 20 "$work/out.astevarulka"
  xdotool key --window "$dialog" Return
  sleep 2
  xdotool windowfocus --sync "$win"
  xdotool key --window "$win" ctrl+q
}
# The title names the document once the first frame is drawn (building the
# font atlas takes a while under the sanitizers).
wait_for_title "Untitled" "the first frame never came"
sleep 1
case "$scenario" in
  start-close)
    import -window root "$work/shot.png"
    kill -TERM "$pid"
    ;;
  model-save)
    xdotool windowfocus --sync "$win"
    xdotool mousemove --window "$win" 720 450
    sleep 1
    xdotool key --window "$win" v
    # Under the sanitizers a frame can outlast the pause between keys: the
    # turn waits until the new cylinder is in.
    wait_for_title "Edited" "the cylinder never came"
    sleep 1
    xdotool key --window "$win" bracketright
    sleep 1
    import -window root "$work/shot.png"
    save_as_and_quit
    ;;
  keys)
    # Places in the 1440 x 900 window: the scene button at the bottom left,
    # the outliner's first row's pencil, empty viewport, empty sidebar below
    # the outliner, the actions page's Details header.
    xdotool windowfocus --sync "$win"
    xdotool mousemove --window "$win" 309 863 click 1
    sleep 2
    xdotool mousemove --window "$win" 1382 528 click 1
    sleep 2
    xdotool mousemove --window "$win" 600 450
    sleep 1
    xdotool type --window "$win" --delay 0 "abcdefghijklmnopqrstuvwxyz%ABCDEFGHIJ#KLMNOPQRSTUV"
    xdotool key --window "$win" Return
    wait_for_title "Edited" "the rename never came"
    sleep 2
    xdotool mousemove --window "$win" 1382 528 click 1
    sleep 2
    xdotool type --window "$win" --delay 0 "zzz"
    xdotool key --window "$win" Escape
    sleep 1
    xdotool mousemove --window "$win" 1200 750 click 1
    sleep 2
    xdotool mousemove --window "$win" 309 863 click 1
    sleep 2
    xdotool mousemove --window "$win" 1200 313 click 1
    sleep 2
    xdotool mousemove --window "$win" 600 450
    sleep 1
    xdotool key --window "$win" Tab
    sleep 3
    xdotool key --window "$win" 5
    sleep 3
    xdotool mousemove --window "$win" 300 700 click 1
    sleep 3
    import -window root "$work/shot.png"
    save_as_and_quit
    ;;
esac
# The program must end by itself now.
i=0
while kill -0 "$pid" 2>/dev/null; do
  i=$((i + 1))
  [ $i -gt 300 ] && fail "the program did not end"
  sleep 0.1
done
wait "$pid"
echo $? >"$work/status"
