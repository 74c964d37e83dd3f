#!/bin/sh
# Runs inside xvfb-run: starts the program, drives it like a person with
# xdotool, screenshots the screen and records the program's exit status.
#   drive.sh PROGRAM WORKDIR SCENARIO [PROJECT]
# PROJECT, when given, is handed to the program to open.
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
#   mug           a new user's mug: the box deleted, a cylinder, its top
#                 inset, extruded down into a cup and its rim bevelled; a
#                 handle from two faces of one side column (after a mirrored
#                 loop cut) extruded out in two steps, whose facing faces are
#                 bridged; subdivision level 2, a paint colour, the studio
#                 view; STL and GLB exported into WORKDIR under the names the
#                 dialogs propose; saved as WORKDIR/mug.astevarulka, Ctrl+Q
#   reopen        wait until PROJECT is shown, screenshot, Ctrl+Q
#   slider-undo   select the box, drag the Details position X field over
#                 several frames, save as WORKDIR/dragged.astevarulka, Ctrl+Z
#                 once, save as WORKDIR/undone.astevarulka, Ctrl+Q
#   box-signal    PROJECT opens with warnings and no zenity on the program's
#                 PATH, so SDL shows the warnings box itself; screenshot of
#                 it, SIGTERM while it is up; WORKDIR/answered-ms holds how
#                 long its window took to go, WORKDIR/ended-ms how long the
#                 process took to end, WORKDIR/after.png the screen then
#   unsaved-signal V over the viewport (a cylinder), screenshot, SIGTERM,
#                 another screenshot a second later, WORKDIR/asked "alive"
#                 when the program is still there then (asking), and the
#                 program is killed
#   apply-twice   face mode, a click on the box's right face, E, Apply Extrude
#                 clicked twice, save as WORKDIR/twice.astevarulka, Ctrl+Q
#   handle-orbit  a right drag that starts on the gizmo's X arrow, save as
#                 WORKDIR/orbit.astevarulka, Ctrl+Q
#   escape-field  V over the viewport (a cylinder), open Details, double-click
#                 its position X, type 7.5, Escape, save as
#                 WORKDIR/escaped.astevarulka; double-click position X, type
#                 2, Return, save as WORKDIR/typed.astevarulka; Ctrl+Z twice,
#                 save as WORKDIR/undone.astevarulka, Ctrl+Q
# Leaves WORKDIR/shot.png, WORKDIR/status (the exit status), WORKDIR/title
# (the last window title), for model-save and keys WORKDIR/out.astevarulka,
# for mug WORKDIR/saved.png (the window once saved). With RULKA_E2E_STEPS set
# the mug keeps a screenshot of every step (WORKDIR/step-*.png); a failed
# run leaves WORKDIR/failed.png.
set -u
program=$1
work=$2
scenario=$3
project=${4:-}
if [ "$scenario" = box-signal ]; then
  # Nothing on the program's PATH: no zenity.
  mkdir -p "$work/no-dialogs"
  PATH="$work/no-dialogs" "$program" "$project" >"$work/stdout" 2>"$work/stderr" &
elif [ -n "$project" ]; then
  "$program" "$project" >"$work/stdout" 2>"$work/stderr" &
else
  "$program" >"$work/stdout" 2>"$work/stderr" &
fi
pid=$!
fail() {
  echo "$1" >"$work/driver-error"
  import -window root "$work/failed.png" 2>/dev/null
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
# idle WHAT: waits until the program has handled what it was sent and drawn
# the frames that follow, that is until its main thread sleeps and has run
# for no time in 0.15 s; fails with WHAT after a minute and a half. A busy
# machine only makes this wait longer.
idle() {
  quiet=0
  i=0
  last=
  while [ $quiet -lt 3 ]; do
    i=$((i + 1))
    [ $i -gt 1800 ] && fail "the program never came to rest: $1"
    sleep 0.05
    read -r ran _ <"/proc/$pid/schedstat" 2>/dev/null || fail "the program ended: $1"
    state=$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)
    if [ "$state" = S ] && [ "$ran" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$ran
  done
}
# Actions in window coordinates, each waiting until the program is done
# with it: point X Y, click X Y, press KEYS, type TEXT, drag X Y DX DY STEPS
# (the left button held over STEPS moves, a frame or more each).
point() {
  xdotool mousemove --window "$win" "$1" "$2"
  idle "pointing at $1 $2"
}
click() {
  xdotool mousemove --window "$win" "$1" "$2" click 1
  idle "a click at $1 $2"
}
press() {
  xdotool key --window "$win" "$1"
  idle "the key $1"
}
type_text() {
  xdotool type --window "$win" --delay 20 -- "$1"
  idle "typing $1"
}
drag() {
  xdotool mousemove --window "$win" "$1" "$2" mousedown 1
  idle "a press at $1 $2"
  n=1
  while [ $n -le "$5" ]; do
    xdotool mousemove --window "$win" $(($1 + $3 * n / $5)) $(($2 + $4 * n / $5))
    sleep 0.1
    n=$((n + 1))
  done
  idle "a drag from $1 $2"
  xdotool mouseup 1
  idle "a release after a drag from $1 $2"
}
# enter_value X Y TEXT: Ctrl+click on the value box at X Y turns it into a
# text field; TEXT replaces its value, Return commits it.
enter_value() {
  xdotool keydown --window "$win" ctrl
  idle "Ctrl held"
  xdotool mousemove --window "$win" "$1" "$2" click 1
  idle "a Ctrl+click at $1 $2"
  xdotool keyup --window "$win" ctrl
  press ctrl+a
  type_text "$3"
  press Return
}
# step NAME: with RULKA_E2E_STEPS set, a screenshot WORKDIR/step-NAME.png.
step() {
  [ -n "${RULKA_E2E_STEPS:-}" ] && import -window root "$work/step-$1.png"
  return 0
}
# in_file_dialog WHAT: waits for zenity's file dialog and gives it the
# keyboard; its window is then $dialog. GTK never rests while it shows (its
# main thread wakes every few milliseconds), so a second is given for its
# file chooser to fill in the proposed name.
in_file_dialog() {
  dialog=$(timeout 60 xdotool search --sync --onlyvisible --class zenity 2>/dev/null | head -1)
  [ -n "$dialog" ] || fail "no dialog for $1"
  sleep 1
  xdotool windowfocus --sync "$dialog"
}
# accept_file_dialog FILE WHAT: Return in the dialog; waits until it is gone
# and FILE is written, and gives the keyboard back to the program. A typed
# folder makes GTK list its subfolders under the name field, and on a busy
# machine that list can open after the typing and take the Return, which
# then only closes it: while the dialog stays, Return is pressed again
# every three seconds.
accept_file_dialog() {
  i=0
  while xdotool getwindowname "$dialog" >/dev/null 2>&1 || [ ! -s "$1" ]; do
    if [ $((i % 30)) -eq 0 ] && xdotool getwindowname "$dialog" >/dev/null 2>&1; then
      xdotool key --window "$dialog" Return 2>/dev/null
    fi
    i=$((i + 1))
    [ $i -gt 600 ] && fail "$2 was not written"
    sleep 0.1
  done
  xdotool windowfocus --sync "$win"
}
# leave_file_dialog FILE WHAT: accept_file_dialog, then waits until the
# program has drawn what follows.
leave_file_dialog() {
  accept_file_dialog "$1" "$2"
  idle "$2"
}
# export_as ROW FILE: the toolbar's import and export popup, its row at
# window height ROW; the dialog's proposed name is kept and WORKDIR/ put in
# front of it, so FILE (in WORKDIR) exists only under the proposed name.
export_as() {
  click 1293 48
  click 1312 "$1"
  in_file_dialog "exporting $2"
  xdotool key --window "$dialog" Home
  xdotool type --window "$dialog" --delay 20 "$work/"
  leave_file_dialog "$work/$2" "the export $2"
}
# save_as NAME: Ctrl+Shift+S, WORKDIR/NAME typed into the dialog in place
# of the proposed name; waits for the title to name it.
save_as() {
  press ctrl+shift+s
  in_file_dialog "saving $1"
  xdotool key --window "$dialog" ctrl+a
  xdotool type --window "$dialog" --delay 20 "$work/$1"
  leave_file_dialog "$work/$1" "the save of $1"
  wait_for_title "^${1%.*} " "the title never named $1"
}
# The title names the document once the first frame is drawn (building the
# font atlas takes a while under the sanitizers).
# milliseconds
now_ms() { echo $(($(date +%s%N) / 1000000)); }
if [ "$scenario" = box-signal ]; then
  # The box comes up before the first frame, as a window of a process SDL
  # forks: the one visible window that is not the program's.
  box=
  i=0
  while [ -z "$box" ]; do
    i=$((i + 1))
    [ $i -gt 600 ] && fail "SDL's warnings box never came up"
    box=$(xdotool search --onlyvisible --name '' 2>/dev/null | grep -v "^$win\$" | head -1)
    sleep 0.1
  done
  # Mapped is not drawn: on a busy machine the box paints its text seconds
  # later, so the shot waits for more than the bare screen's colours.
  i=0
  while :; do
    import -window root "$work/shot.png"
    [ "$(convert "$work/shot.png" -format %k info: 2>/dev/null)" -gt 2 ] 2>/dev/null && break
    i=$((i + 1))
    [ $i -gt 150 ] && break
    sleep 0.2
  done
  signalled=$(now_ms)
  kill -TERM "$pid"
  # The answer a person sees: the window gone. The process's own end comes
  # after the sanitizers' checks at exit, which take their time.
  i=0
  while kill -0 "$pid" 2>/dev/null && xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$win"; do
    i=$((i + 1))
    [ $i -gt 500 ] && fail "the window stayed up after SIGTERM"
    sleep 0.02
  done
  echo $(($(now_ms) - signalled)) >"$work/answered-ms"
  i=0
  while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 500 ] && fail "the program did not end after SIGTERM"
    sleep 0.02
  done
  echo $(($(now_ms) - signalled)) >"$work/ended-ms"
  import -window root "$work/after.png"
  wait "$pid"
  echo $? >"$work/status"
  exit 0
fi
if [ -n "$project" ]; then
  name=$(basename "$project")
  wait_for_title "^${name%.*} " "the first frame never came"
else
  wait_for_title "Untitled" "the first frame never came"
fi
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
  mug)
    # Places in the 1440 x 900 window, found on screenshots of the starting
    # camera: an empty spot of the viewport (rest), the Actions menu's Inset,
    # the tool footer's Apply and Done (pinned at the foot of the sidebar,
    # however long the list above them), the tool panel's value box and
    # switch, the selection's add and replace buttons, the mesh's faces.
    # Commands go through their keys where they have one.
    rest_x=850
    rest_y=550
    apply_x=1248
    done_x=1390
    footer_y=872
    xdotool windowfocus --sync "$win"
    idle "the first frames"
    step start
    point $rest_x $rest_y
    press Delete # the starting box goes
    press v
    press 3
    click 571 372 # the top: one face of its fan
    point $rest_x $rest_y
    press ctrl+5 # all of the top
    step top
    click 206 7   # the Actions menu
    click 200 278 # Inset
    click 36 756  # one region, not each face
    step inset
    click $apply_x $footer_y
    point $rest_x $rest_y
    press e
    enter_value 256 681 -1.75
    step extrude
    click $apply_x $footer_y # the cup
    click $done_x $footer_y
    click 447 368  # the rim: one face of it
    point $rest_x $rest_y
    press ctrl+5 # the whole rim
    press minus  # Bevel
    step bevel
    click $apply_x $footer_y
    # Two neighbouring side quads choose the ring the loop cut crosses.
    click 610 550
    click 995 860 # add to the selection
    click 660 550
    click 1039 860 # replace again
    point $rest_x $rest_y
    press x
    click 36 756 # mirrored: two cuts
    enter_value 256 691 0.25
    step loop-cut
    click $apply_x $footer_y
    click 1104 117 # the transform gizmo off, out of the way of face clicks
    # The bottom and top faces of one column, pulled out in two steps.
    click 670 600
    click 995 860
    click 682 455
    click 1039 860
    point $rest_x $rest_y
    press e
    enter_value 256 681 0.5
    click $apply_x $footer_y
    enter_value 256 681 0.25
    click $apply_x $footer_y
    click $done_x $footer_y
    step arms
    # The faces that face each other at the arms' ends: the lower arm's top
    # from here, the upper arm's underside from below.
    click 755 629
    drag $rest_x $rest_y 0 110 10 # orbit down
    step below
    click 995 860
    click 757 369
    click 1039 860
    point $rest_x $rest_y
    press n # Bridge: the handle
    drag $rest_x $((rest_y + 110)) 0 -110 10 # orbit back up
    step handle
    click 522 38  # the subdivision popup
    click 642 112 # level 2
    click 750 38  # an empty spot of the toolbar closes the popup
    point $rest_x $rest_y
    press p
    click 1368 482 # a blue of the palette
    click 700 520  # the mug, painted whole
    step painted
    point $rest_x $rest_y
    press 4
    export_as 282 Cylinder.stl
    export_as 319 Cylinder.glb
    step exported
    point $rest_x $rest_y
    # From here the studio view refines its picture for many seconds, so
    # the waits look at the title and the files instead of at the program.
    xdotool key --window "$win" Tab
    xdotool key --window "$win" ctrl+shift+s
    in_file_dialog "saving the mug"
    xdotool key --window "$dialog" ctrl+a
    xdotool type --window "$dialog" --delay 20 "$work/mug.astevarulka"
    accept_file_dialog "$work/mug.astevarulka" "the mug"
    wait_for_title "^mug " "the title never named the saved mug"
    import -window root "$work/saved.png"
    xdotool getwindowname "$win" >"$work/title"
    xdotool key --window "$win" ctrl+q
    ;;
  slider-undo)
    # Places in the 1440 x 900 window: the deselect button, the box away
    # from where the gizmo shows, the actions page's Details header and its
    # position X field.
    xdotool windowfocus --sync "$win"
    idle "the first frames"
    click 1084 860
    click 657 549
    click 1200 313
    step details
    drag 1201 392 16 0 8 # a quarter a point: X goes up by about 4
    step dragged
    save_as dragged.astevarulka
    press ctrl+z
    step undone
    save_as undone.astevarulka
    import -window root "$work/shot.png"
    xdotool getwindowname "$win" >"$work/title"
    xdotool key --window "$win" ctrl+q
    ;;
  escape-field)
    # Places in the 1440 x 900 window: the actions page's Details header and
    # its position X field, with the new cylinder selected.
    xdotool windowfocus --sync "$win"
    idle "the first frames"
    point 720 450
    press v
    wait_for_title "Edited" "the cylinder never came"
    click 1200 313
    step details
    xdotool mousemove --window "$win" 1201 392 click --repeat 2 --delay 120 1
    idle "a double click on position X"
    type_text 7.5
    step typed
    press Escape
    step escaped
    save_as escaped.astevarulka
    xdotool mousemove --window "$win" 1201 392 click --repeat 2 --delay 120 1
    idle "a double click on position X"
    type_text 2
    press Return
    save_as typed.astevarulka
    press ctrl+z
    press ctrl+z
    step undone
    save_as undone.astevarulka
    import -window root "$work/shot.png"
    xdotool getwindowname "$win" >"$work/title"
    xdotool key --window "$win" ctrl+q
    ;;
  unsaved-signal)
    xdotool windowfocus --sync "$win"
    xdotool mousemove --window "$win" 720 450
    sleep 1
    xdotool key --window "$win" v
    wait_for_title "Edited" "the cylinder never came"
    idle "the cylinder"
    import -window root "$work/before.png"
    kill -TERM "$pid"
    sleep 1
    import -window root "$work/shot.png"
    kill -0 "$pid" 2>/dev/null && echo alive >"$work/asked"
    kill -KILL "$pid"
    ;;
  apply-twice)
    # Places in the 1440 x 900 window: the box's right face and the actions
    # page's Apply Extrude button.
    xdotool windowfocus --sync "$win"
    idle "the first frames"
    point 720 450
    press 3
    click 720 470
    press e
    step extrude
    click 1247 872
    click 1247 872
    step applied
    save_as twice.astevarulka
    import -window root "$work/shot.png"
    xdotool getwindowname "$win" >"$work/title"
    xdotool key --window "$win" ctrl+q
    ;;
  handle-orbit)
    # (720, 450) is on the X arrow of the box's gizmo.
    xdotool windowfocus --sync "$win"
    idle "the first frames"
    point 720 450
    xdotool mousedown 3
    idle "a right press on the arrow"
    n=1
    while [ $n -le 8 ]; do
      xdotool mousemove --window "$win" $((720 + 6 * n)) 450
      sleep 0.1
      n=$((n + 1))
    done
    idle "a right drag from the arrow"
    xdotool mouseup 3
    idle "the right button let go"
    step orbited
    save_as orbit.astevarulka
    import -window root "$work/shot.png"
    xdotool getwindowname "$win" >"$work/title"
    xdotool key --window "$win" ctrl+q
    ;;
  reopen)
    import -window root "$work/shot.png"
    xdotool getwindowname "$win" >"$work/title"
    xdotool windowfocus --sync "$win"
    xdotool key --window "$win" ctrl+q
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
