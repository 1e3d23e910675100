#!/bin/bash
# Processor seconds of compiling Tessel's window libraries from cold, in two
# source trees side by side: the anchor (usually a checkout of an earlier
# commit) and this one. For each tree it configures a build folder of its own,
# builds the window libraries once, then deletes their objects and compiles
# them again without the compiler cache, three times; the least of the three
# counts. The libraries: every library target of tessel/app and tessel/panes
# (the Qt ones and their Qt-free cores), whatever their folders hold.
#
# Usage: bench/tessel_gui_build.sh ANCHOR_TREE [TREE [WORK_FOLDER]]
# Prints one line per tree and the ratio TREE / ANCHOR.
set -euo pipefail
anchor=$(cd "${1:?usage: $0 ANCHOR_TREE [TREE [WORK_FOLDER]]}" && pwd)
tree=$(cd "${2:-$(dirname "$0")/..}" && pwd)
work=${3:-${TMPDIR:-/tmp}/tessel_gui_build}
jobs=$(nproc)

measure() { # tree build -> prints processor seconds
  local src=$1 build=$2
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_FUZZ_REPLAY=OFF >/dev/null
  local targets
  targets=$(ninja -C "$build" -t targets all | sed -n 's|^\(tessel_\(app\|panes\)\(_core\)\?\): phony$|\1|p' | sort -u)
  ninja -C "$build" -j "$jobs" $targets >/dev/null
  local best=
  for _ in 1 2 3; do
    find "$build/tessel/app" "$build/tessel/panes" -path '*/CMakeFiles/tessel_*.dir/*' -name '*.o' -delete
    local t
    t=$( { CCACHE_DISABLE=1 /usr/bin/time -f '%U %S' ninja -C "$build" -j "$jobs" $targets >/dev/null; } 2>&1 |
         tail -1 | awk '{ printf "%.1f", $1 + $2 }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

a=$(measure "$anchor" "$work/anchor")
echo "anchor  $anchor: $a processor seconds"
b=$(measure "$tree" "$work/tree")
echo "tree    $tree: $b processor seconds"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio   %.3f\n", b / a }'
