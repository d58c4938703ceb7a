#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Builds pkgdot and graphs the bundled sample database through the stand-in
# pkg. The DOT text goes to standard output; where Graphviz's dot is
# installed, the picture is rendered into build/demo/sample.svg.
# Arguments are passed to pkgdot: tools/demo.sh git
# tools/demo.sh --update-picture renders the whole sample into the README's
# picture, docs/sample.svg, instead.
set -eu
cd "$(dirname "$0")/.."
picture=build/demo/sample.svg
if [ "$#" -eq 1 ] && [ "$1" = "--update-picture" ]; then
  picture=docs/sample.svg
  shift
fi
. tools/need_packages.sh  # the demo needs no package, but builds on every processor
cmake --preset demo >/dev/null
cmake --build --preset demo >/dev/null
out=build/demo
PATH="$PWD/$out/standin:$PATH" PKG_STANDIN_DB="$PWD/examples/sample.db" \
  "$out/pkgdot" "$@" >"$out/sample.dot"
cat "$out/sample.dot"
if command -v dot >/dev/null 2>&1; then
  dot -Tsvg "$out/sample.dot" -o "$picture"
  echo "rendered $picture" >&2
else
  echo "Graphviz's dot is not installed; no picture rendered" >&2
fi
