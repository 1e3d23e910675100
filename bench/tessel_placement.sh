#!/bin/sh
# Runs the placement benchmark after installing its two anchors when they
# are missing: podofoimpose (libpodofo-utils) and pdfjam (texlive-extra-utils
# with texlive-latex-recommended; TeX is large, so scripts/setup leaves it
# out). Usage: bench/tessel_placement.sh [build folder] [benchmark options]
set -e
build=${1:-build/main}
[ $# -gt 0 ] && shift
missing=
command -v podofoimpose >/dev/null 2>&1 || missing="$missing libpodofo-utils"
command -v pdfjam >/dev/null 2>&1 || missing="$missing texlive-extra-utils"
kpsewhich pdfpages.sty >/dev/null 2>&1 || missing="$missing texlive-latex-recommended"
if [ -n "$missing" ]; then
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y --no-install-recommends $missing || echo "could not install:$missing (the benchmark prints what it ran)"
fi
exec "$build/bench/bench_tessel_placement" "$@"
