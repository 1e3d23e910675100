#!/usr/bin/env bash
# The program in a real window: the sample document is made as scripts/run
# --gui makes it, tessel shows it on a virtual X display, and the window's
# pixels (read back from the X server) must be those of the same document's
# offscreen screenshot: the layout area within 8 levels on 99 % of its
# pixels, the pasteboard and the layout in their greys and the sample page
# in its colours (a blank or colour-swapped window fails). Then the keypad's
# + zooms the layout view in, and the window must match the offscreen
# screenshot zoomed in once, with the page's colour at its new place.
#   real_window.sh BIN_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
bin=$1 src=$2 work=$3
need() { command -v "$1" >/dev/null || { echo "real_window: $1 is missing (Debian package $2)"; exit 1; }; }
need xvfb-run xvfb
need xauth xauth
need xdotool xdotool
need import imagemagick
need compare imagemagick
need identify imagemagick

rm -rf "$work"
mkdir -p "$work"
# The program's settings go to a store of this run's own.
export XDG_CONFIG_HOME="$work/config"
# Each virtual display runs with -noreset: an X server resets when its last
# client leaves, and a program that connects meanwhile (a window started
# just as an xdotool search or the program before it ended) is refused and
# cannot start; on a busy machine the reset takes long enough to be met.
# The offscreen screenshots are taken on a screen of the virtual display's
# size: on the offscreen platform's own 800-pixel screen the window would be
# kept narrower than the real one, and its layout left without pasteboard.
cat >"$work/screen.json" <<'JSON'
{ "screens": [ { "name": "virtual", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1 } ] }
JSON
offscreen="offscreen:configfile=$work/screen.json"
"$bin/q5" /colorseparation /r=2540 /findtrim /ppdf "/o=$work/sample" "$src/q5/samples/page.ps" >/dev/null
"$bin/tessel-impose" --template "$src/tessel/samples/one-up.tpl" --save "$work/sample.tsl" "$work/sample.pdf" >/dev/null

shot=$(QT_QPA_PLATFORM=$offscreen "$bin/tessel" --screenshot "$work/offscreen.png" "$work/sample.tsl")
area=$(sed -n 's/^layout area: //p' <<<"$shot")
read -r left top right bottom <<<"$area"
zoomed=$(QT_QPA_PLATFORM=$offscreen "$bin/tessel" --screenshot "$work/offscreen-zoomed.png" --zoom-in 1 "$work/sample.tsl")
zoomedArea=$(sed -n 's/^layout area: //p' <<<"$zoomed")
read -r zLeft zTop zRight zBottom <<<"$(sed -n 's/^layout: //p' <<<"$zoomed")"
# The job document opens on its template; the screenshot shows the layout
# tab, and the real window is shown it by a click on that tab.
read -r tabX tabY <<<"$(sed -n 's/^layout tab: //p' <<<"$shot")"
if [ "$((right - left))" -lt 100 ] || [ "$((bottom - top))" -lt 100 ]; then
  echo "real_window: no layout in the offscreen screenshot ($area)"
  exit 1
fi

# title WANTED: waits for the title of the real window $id. The sessions
# below find their window and take the functions from the environment
# (xvfb-run's shell passes no exported functions on).
title() {
  for _ in $(seq 1 300); do
    [ "$(xdotool getwindowname "$id")" = "$1" ] && return
    sleep 0.1
  done
  echo "real_window: the title is \"$(xdotool getwindowname "$id")\", not \"$1\""
  return 1
}
# file_exit PID WINDOW: File, Exit from the keyboard, as a user ends the
# program: Alt+F, and X once the menu has opened (a window more).
file_exit() {
  local windows
  xdotool windowfocus --sync "$2"
  windows=$(xdotool search --onlyvisible --pid "$1" | wc -l)
  xdotool key --clearmodifiers alt+f
  for _ in $(seq 1 300); do
    [ "$(xdotool search --onlyvisible --pid "$1" | wc -l)" -gt "$windows" ] && break
    sleep 0.1
  done
  xdotool key x
}
export REAL_WINDOW_FUNCTIONS="$(declare -f title file_exit)"

# pixel FILE X Y: "r,g,b"
pixel() { identify -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" "$1"; }

# A point of the pasteboard: left of the layout, at its middle height.
pasteX=$((left - 4)) pasteY=$(((top + bottom) / 2))

# The real window: found once mapped, shown its layout tab, read back once
# painted (the pasteboard's grey beside the layout), then ended as a user
# ends it: Alt+F opens the File menu, X is its Exit, and the program's
# status is 0.
xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  eval "$REAL_WINDOW_FUNCTIONS"
  QT_QPA_PLATFORM=xcb "$1/tessel" "$2/sample.tsl" &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "sample.tsl - Tessel" | head -n 1)
  sleep 0.5
  xdotool mousemove --window "$id" "$5" "$6" click 1
  for _ in $(seq 1 50); do
    import -window "$id" "$2/real.png"
    [ "$(identify -format "%[fx:int(255*p{$3,$4}.r+0.5)]" "$2/real.png")" = 192 ] && break
    sleep 0.2
  done
  # Zoom In from the keypad; the pasteboard beside the layout goes under
  # the grown layout once the window has painted it.
  xdotool windowfocus --sync "$id"
  xdotool key KP_Add
  for _ in $(seq 1 50); do
    import -window "$id" "$2/real-zoomed.png"
    [ "$(identify -format "%[fx:int(255*p{$3,$4}.r+0.5)]" "$2/real-zoomed.png")" != 192 ] && break
    sleep 0.2
  done
  # Read back until two pictures in a row agree: the window has painted all
  # of the zoom, however long that takes.
  for _ in $(seq 1 50); do
    cp "$2/real-zoomed.png" "$2/real-zoomed-before.png"
    import -window "$id" "$2/real-zoomed.png"
    [ "$(compare -metric AE "$2/real-zoomed-before.png" "$2/real-zoomed.png" null: 2>&1 || true)" = 0 ] && break
    sleep 0.2
  done
  file_exit "$pid" "$id"
  timeout 20 tail --pid="$pid" -f /dev/null || { echo "real_window: Exit did not end the program"; exit 1; }
  status=0
  wait "$pid" || status=$?
  echo "exit status $status"
  [ "$status" = 0 ]' _ "$bin" "$work" "$pasteX" "$pasteY" "$tabX" "$tabY"

size=$(identify -format "%wx%h" "$work/offscreen.png")
[ "$(identify -format "%wx%h" "$work/real.png")" = "$size" ] || {
  echo "real_window: the window is $(identify -format "%wx%h" "$work/real.png"), the screenshot $size"
  exit 1
}
# matches NAME OFFSCREEN REAL "LEFT TOP RIGHT BOTTOM": the area within 8
# levels on 99 % of its pixels.
matches() {
  local l t r b crop pixels differ
  read -r l t r b <<<"$4"
  crop="$((r - l))x$((b - t))+$l+$t"
  pixels=$(((r - l) * (b - t)))
  differ=$(compare -metric AE -fuzz 3.2% "$2[$crop]" "$3[$crop]" null: 2>&1 || true)
  echo "$1 $4: $differ of $pixels pixels differ by more than 8 levels"
  [ "${differ%%.*}" -le "$((pixels / 100))" ] || { echo "real_window: the window does not show the $1"; exit 1; }
}
matches "layout area" "$work/offscreen.png" "$work/real.png" "$area"

fail=0
probe() {  # probe NAME X Y EXPECTED-TEST (in $image, the real window)
  local value
  value=$(pixel "${image:-$work/real.png}" "$2" "$3")
  IFS=, read -r r g b <<<"$value"
  if eval "$4"; then echo "$1 at $2,$3: $value"; else echo "real_window: $1 at $2,$3 is $value"; fail=1; fi
}
cx=$(((left + right) / 2)) cy=$(((top + bottom) / 2))
probe pasteboard "$pasteX" "$pasteY" '[ "$r,$g,$b" = 192,192,192 ]'
probe layout "$((left + 4))" "$cy" '[ "$r,$g,$b" = 152,152,152 ]'
# The sample page's red circle lies just above the page's centre (the
# page's name label covers the centre itself).
probe "sample page" "$cx" "$((cy - (bottom - top) / 13))" '[ "$r" -gt 150 ] && [ "$g" -lt 100 ] && [ "$b" -lt 100 ]'

# Zoomed in: the shown part of the layout as offscreen, and the red
# circle where the layout's growth about the window's centre took it.
read -r zl zt zr zb <<<"$zoomedArea"
if [ "$((zr - zl))" -lt 100 ] || [ "$((zb - zt))" -lt 100 ] || [ "$((zRight - zLeft))" -le "$((right - left))" ]; then
  echo "real_window: the offscreen screenshot is not zoomed in ($zoomedArea of $zLeft $zTop $zRight $zBottom)"
  exit 1
fi
matches "zoomed layout area" "$work/offscreen-zoomed.png" "$work/real-zoomed.png" "$zoomedArea"
# A point of the grown circle that lay outside the circle before.
zx=$(((zLeft + zRight) / 2 + (zRight - zLeft) / 7)) zy=$(((zTop + zBottom) / 2 - (zBottom - zTop) / 13))
red='[ "$r" -gt 150 ] && [ "$g" -lt 100 ] && [ "$b" -lt 100 ]'
image="$work/real-zoomed.png" probe "zoomed sample page" "$zx" "$zy" "$red"
IFS=, read -r r g b <<<"$(pixel "$work/real.png" "$zx" "$zy")"
if eval "$red"; then echo "real_window: $zx,$zy was red before the zoom"; fail=1; fi

[ "$fail" = 0 ] || exit 1

# The keys and the mouse on the layout view of a real file: a copy of the
# sample whose page is not locked is opened, its page selected (Ctrl+A),
# turned (Ctrl+R), mirrored (Ctrl+Shift+X) and locked (Ctrl+L), and saved
# with Ctrl+S. Three Ctrl+Z and Ctrl+S give back the bytes of the file as
# it was opened. Then the mouse: the page dragged 30 mm to the right with
# Alt held, a guideline pulled from the top ruler to 200 mm, the page's
# right handle dragged 10 mm in, and Ctrl+S; three Ctrl+Z and Ctrl+S give
# the opened bytes once more. The saved files hold what was done, and the
# program opening them again shows what the window showed.
sed '/^ *LOCKED\r\?$/d' "$work/sample.tsl" >"$work/keys.tsl"
cp "$work/keys.tsl" "$work/keys-opened.tsl"
grep -q "LOCKED" "$work/keys.tsl" && { echo "real_window: the page of keys.tsl is still locked"; exit 1; }
read -r cLeft cTop _ _ <<<"$(sed -n 's/^layout client: //p' <<<"$shot")"
# Window pixels of layout millimetres (the sample's layout is 320 mm wide).
px() { echo $(((left * 320 + $1 * (right - left) + 160) / 320)); }
py() { echo $(((top * 320 + $1 * (right - left) + 160) / 320)); }
mm30=$(((30 * (right - left) + 160) / 320)) mm10=$(((10 * (right - left) + 160) / 320))
# The page lies from 50 to 270 mm across and from 71.5 to 378.5 mm down.
pageX=$(px 160) pageY=$(py 225) handleX=$(($(px 300) - 1))
guideX=$(px 160) guideY=$(py 200) rulerY=$((cTop - 10))
xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  bin=$1 work=$2
  eval "$REAL_WINDOW_FUNCTIONS"
  QT_QPA_PLATFORM=xcb "$bin/tessel" "$work/keys.tsl" &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "keys.tsl - Tessel" | head -n 1)
  sleep 0.5
  xdotool mousemove --window "$id" "$3" "$4" click 1
  sleep 0.3
  xdotool windowfocus --sync "$id"
  save() {  # save COPY: Ctrl+S, then the file copied
    xdotool key --clearmodifiers ctrl+s
    title "keys.tsl - Tessel"
    cp "$work/keys.tsl" "$work/$1"
  }
  undo3() {
    for key in ctrl+z ctrl+z ctrl+z; do xdotool key --clearmodifiers "$key"; sleep 0.1; done
    title "keys.tsl * - Tessel"
  }
  # drag X0 Y0 X1 Y1: the left button down, moved in three steps, up. A
  # press moved less than the start distance (10 pixels) is a drag only
  # once held for the start time, so every drag here goes farther.
  drag() {
    xdotool mousemove --window "$id" "$1" "$2" sleep 0.1 mousedown 1 sleep 0.1
    for step in 1 2 3; do
      xdotool mousemove --window "$id" $(($1 + ($3 - $1) * step / 3)) $(($2 + ($4 - $2) * step / 3)) sleep 0.1
    done
    xdotool mouseup 1 sleep 0.2
  }
  for key in ctrl+a ctrl+r ctrl+shift+x ctrl+l; do xdotool key --clearmodifiers "$key"; sleep 0.2; done
  title "keys.tsl * - Tessel"
  save keys-saved.tsl
  import -window "$id" "$work/keys-window.png"
  undo3
  save keys-undone.tsl

  xdotool keydown alt
  drag "$5" "$6" $(($5 + $7)) "$6"
  xdotool keyup alt
  drag "$9" "${10}" "$9" "${11}"
  drag "${12}" "$6" $((${12} - $8)) "$6"
  title "keys.tsl * - Tessel"
  save mouse-saved.tsl
  import -window "$id" "$work/mouse-window.png"
  undo3
  save mouse-undone.tsl
  file_exit "$pid" "$id"
  timeout 20 tail --pid="$pid" -f /dev/null || { echo "real_window: Exit did not end the program"; exit 1; }
  wait "$pid"' _ "$bin" "$work" "$tabX" "$tabY" "$pageX" "$pageY" "$mm30" "$mm10" "$guideX" "$rulerY" "$guideY" \
  "$handleX"
# The page's lines of a saved file.
page() { sed -n '/BeginElement PAGE/,/EndElement/p' "$work/$1" | tr -d '\r'; }
page keys-saved.tsl
# A quarter turn with one mirror flag (x and y change places on a turned
# page), and locked.
grep -Eq '^ *TR 0 1 (1 0|0 1) ' <<<"$(page keys-saved.tsl)" || { echo "real_window: the saved page is not turned and mirrored"; exit 1; }
grep -q '^ *LOCKED$' <<<"$(page keys-saved.tsl)" || { echo "real_window: the saved page is not locked"; exit 1; }
for undone in keys-undone.tsl mouse-undone.tsl; do
  cmp "$work/keys-opened.tsl" "$work/$undone" || { echo "real_window: three undos did not give the opened bytes back ($undone)"; exit 1; }
done
# The mouse: the page 30 mm to the right (50 -> 80 mm), its own crop
# narrower by about 10 mm at the right, a horizontal guideline near 200 mm.
page mouse-saved.tsl
grep LayoutHGuideLines "$work/mouse-saved.tsl"
read -r posX posY <<<"$(page mouse-saved.tsl | sed -n 's/^ *POS //p')"
read -r c0 _ c1 _ <<<"$(page mouse-saved.tsl | sed -n 's/^ *CROP //p')"
read -r guides guide <<<"$(sed -n 's/^ *LayoutHGuideLines //p' "$work/mouse-saved.tsl" | tr -d '\r')"
awk -v x="$posX" -v y="$posY" -v c0="$c0" -v c1="$c1" -v n="$guides" -v g="$guide" 'BEGIN {
  bad = 0
  if (x < 79.5 || x > 80.5 || y != 71.5) { print "real_window: the page is at " x ", " y ", not 80, 71.5"; bad = 1 }
  if (c1 - c0 < 208 || c1 - c0 > 212) { print "real_window: the crop is " c0 " to " c1 ", not about 210 mm wide"; bad = 1 }
  if (n != 1 || g < 198 || g > 202) { print "real_window: the guidelines are " n " " g; bad = 1 }
  exit bad }'
QT_QPA_PLATFORM=$offscreen "$bin/tessel" --screenshot "$work/keys-reopened.png" "$work/keys-saved.tsl" >/dev/null
matches "reopened layout area" "$work/keys-window.png" "$work/keys-reopened.png" "$area"
QT_QPA_PLATFORM=$offscreen "$bin/tessel" --screenshot "$work/mouse-reopened.png" "$work/mouse-saved.tsl" >/dev/null
matches "reopened layout area after the mouse" "$work/mouse-window.png" "$work/mouse-reopened.png" "$area"

# The pane bar widened by dragging its edge, the program ended by File,
# Exit: the next start shows the bar as wide. Two programs that end one
# after the other both keep the settings store readable.
export XDG_CONFIG_HOME="$work/config-bar"
store="$XDG_CONFIG_HOME/Nordquill/Tessel/settings.conf"
# The bar's first width: the default, or wider when a pane needs more to
# show its fields whole.
first=$(QT_QPA_PLATFORM=$offscreen "$bin/tessel" --screenshot "$work/bar-first.png" | sed -n 's/^pane bar: \([0-9]*\) docked$/\1/p')
rm -rf "$XDG_CONFIG_HOME"
[ -n "$first" ] || { echo "real_window: no pane bar width"; exit 1; }
xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  bin=$1 work=$2 first=$3
  eval "$REAL_WINDOW_FUNCTIONS"
  export QT_QPA_PLATFORM=xcb
  start() {  # start NAME: a program without a document; prints its window
    rm -f "$work/$1.pid" "$work/$1.status"
    # The exit status is written once it ends.
    (sh -c "echo \$\$ >\"\$0\"; exec \"\$1\"" "$work/$1.pid" "$bin/tessel"
     echo "$?" >"$work/$1.status") >/dev/null 2>&1 &
    for _ in $(seq 1 300); do
      [ -s "$work/$1.pid" ] || { sleep 0.1; continue; }
      id=$(xdotool search --all --onlyvisible --pid "$(cat "$work/$1.pid")" --name "^Tessel\$" | head -n 1 || true)
      [ -n "$id" ] && { sleep 0.5; echo "$id"; return; }
      sleep 0.1
    done
    echo "real_window: $1 shows no window" >&2
    return 1
  }
  quit() {  # quit NAME WINDOW: File, Exit from the keyboard; waits for the end
    file_exit "$(cat "$work/$1.pid")" "$2"
    for _ in $(seq 1 100); do
      if [ -s "$work/$1.status" ]; then
        [ "$(cat "$work/$1.status")" = 0 ] && return
        echo "real_window: $1 ended with status $(cat "$work/$1.status")"
        return 1
      fi
      sleep 0.1
    done
    echo "real_window: $1 did not end"
    kill "$(cat "$work/$1.pid")"
    return 1
  }
  a=$(start a)
  # The bar is $first pixels wide; its edge is dragged 120 pixels to the
  # right.
  xdotool mousemove --window "$a" $((first + 3)) 300 mousedown 1 sleep 0.2 \
    mousemove --window "$a" $((first + 20)) 300 sleep 0.2 mousemove --window "$a" $((first + 123)) 300 sleep 0.2 mouseup 1
  sleep 0.3
  quit a "$a"
  b=$(start b)
  c=$(start c)
  quit b "$b"
  quit c "$c"' _ "$bin" "$work" "$first"

stored=$(sed -n 's/^"MainFrm_DockedBarWidth"=dword://p' "$store")
echo "stored pane bar width: $stored"
[ "$stored" -ge $((first + 118)) ] && [ "$stored" -le $((first + 122)) ] || { echo "real_window: the widened bar was not stored"; exit 1; }
bar=$(QT_QPA_PLATFORM=$offscreen "$bin/tessel" --screenshot "$work/bar.png" | sed -n 's/^pane bar: //p')
echo "pane bar at the next start: $bar"
[ "$bar" = "$stored docked" ] || { echo "real_window: the next start does not show the stored width"; exit 1; }
leftover=$(find "$(dirname "$store")" -type f ! -name settings.conf ! -name settings.conf.lock)
[ -z "$leftover" ] || { echo "real_window: left in the settings folder: $leftover"; exit 1; }

# The Imposition tab of the sample job: clicked, it shows the tree of the
# sample's instances and the picture of the selected one as the offscreen
# screenshot of that tab does. A trim width of 100 mm typed into the
# Template tab's trim bar (a size the sample page does not have) turns it
# into the error list with the count in the tab's title, as offscreen; Ctrl+Z
# pressed in that list brings the tree back with the same selection. Every
# step waits for the window to show its result, however long it takes.
export XDG_CONFIG_HOME="$work/config-imposition"
cp "$work/sample.tsl" "$work/sample-before.tsl"
tree=$(QT_QPA_PLATFORM=$offscreen "$bin/tessel" --screenshot "$work/imposition.png" --imposition "$work/sample.tsl")
errors=$(QT_QPA_PLATFORM=$offscreen "$bin/tessel" --screenshot "$work/imposition-errors.png" --imposition \
  --trim-width 100 "$work/sample.tsl")
cmp "$work/sample-before.tsl" "$work/sample.tsl" || { echo "real_window: a screenshot changed the sample"; exit 1; }
field() { sed -n "s/^$1: //p" <<<"$2"; }
echo "offscreen: $(field "signature items" "$tree") instance(s), \"$(field "selected signature" "$tree")\" selected," \
  "$(field "signatures drawn" "$tree") drawn; then \"$(field "imposition title" "$errors")\""
[ "$(field "signature items" "$tree")" -ge 1 ] && [ -n "$(field "selected signature" "$tree")" ] &&
  [ "$(field "signatures drawn" "$tree")" = 1 ] && [ "$(field "imposition title" "$tree")" = Imposition ] || {
  echo "real_window: the offscreen Imposition tab shows no instance"; exit 1; }
grep -Eq '^Imposition \([1-9][0-9]* error!\)$' <<<"$(field "imposition title" "$errors")" || {
  echo "real_window: the offscreen Imposition tab shows no error count"; exit 1; }
xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  bin=$1 work=$2 view=$3
  eval "$REAL_WINDOW_FUNCTIONS"
  read -r impX impY tplX tplY editX editY <<<"$4"
  read -r l t r b <<<"$view"
  crop="$((r - l))x$((b - t))+$l+$t" pixels=$(((r - l) * (b - t)))
  QT_QPA_PLATFORM=xcb "$bin/tessel" "$work/sample.tsl" &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "sample.tsl - Tessel" | head -n 1)
  # shows NAME OFFSCREEN: waits until the tabs of the window show what the
  # offscreen screenshot shows, within 8 levels on 99 % of their pixels.
  shows() {
    local differ=
    for _ in $(seq 1 300); do
      import -window "$id" "$work/real-$1.png"
      differ=$(compare -metric AE -fuzz 3.2% "$2[$crop]" "$work/real-$1.png[$crop]" null: 2>&1 || true)
      [ "${differ%%.*}" -le "$((pixels / 100))" ] 2>/dev/null && { echo "$1: $differ of $pixels pixels differ"; return; }
      sleep 0.1
    done
    echo "real_window: the window does not show the $1 ($differ of $pixels pixels differ)"
    return 1
  }
  xdotool mousemove --window "$id" "$impX" "$impY" click 1
  shows "signature tree" "$work/imposition.png"
  # The Template tab, its trim width edit, 100 typed over what it held.
  xdotool mousemove --window "$id" "$tplX" "$tplY" click 1
  xdotool mousemove --window "$id" "$editX" "$editY" click 1
  xdotool key --clearmodifiers End shift+Home
  xdotool type 100
  xdotool key Return
  title "sample.tsl * - Tessel"
  xdotool mousemove --window "$id" "$impX" "$impY" click 1
  shows "error list" "$work/imposition-errors.png"
  # Ctrl+Z in the list: the tree is back, its instance selected and drawn.
  xdotool mousemove --window "$id" $(((l + r) / 2)) $(((t + b) / 2)) click 1
  xdotool key --clearmodifiers ctrl+z
  title "sample.tsl - Tessel"
  shows "signature tree after Ctrl+Z" "$work/imposition.png"
  # The selected item: its row in the highlight the offscreen tree shows.
  read -r treeX treeY _ _ <<<"$5"
  at() { identify -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" "$1"; }
  selected=$(at "$work/real-signature tree after Ctrl+Z.png" $((treeX + 4)) $((treeY + 8)))
  echo "selected row after Ctrl+Z: $selected"
  [ "$selected" = "$(at "$work/imposition.png" $((treeX + 4)) $((treeY + 8)))" ] && [ "$selected" != 255,255,255 ] || {
    echo "real_window: the instance is not selected after Ctrl+Z"; exit 1; }
  file_exit "$pid" "$id"
  timeout 20 tail --pid="$pid" -f /dev/null || { echo "real_window: Exit did not end the program"; exit 1; }
  wait "$pid"' _ "$bin" "$work" "$(field "view tabs" "$tree")" \
  "$(field "imposition tab" "$tree") $(field "template tab" "$tree") $(field "trim width edit" "$tree")" \
  "$(field "signature tree" "$tree")"
cmp "$work/sample-before.tsl" "$work/sample.tsl" || { echo "real_window: the sample was changed"; exit 1; }
