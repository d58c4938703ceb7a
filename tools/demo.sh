#!/bin/sh
# Builds pkgdot and graphs the bundled sample database through the stand-in
# pkg. The DOT text goes to standard output; where Graphviz's dot is
# installed, the picture is rendered too: docs/sample.svg for the whole
# sample, build/demo/sample.svg when package names are given.
# Arguments are passed to pkgdot: tools/demo.sh git
set -eu
cd "$(dirname "$0")/.."
cmake --preset demo >/dev/null
cmake --build --preset demo >/dev/null
out=build/demo
PATH="$PWD/$out/standin:$PATH" PKG_STANDIN_DB="$PWD/examples/sample.db" \
  "$out/pkgdot" "$@" >"$out/sample.dot"
cat "$out/sample.dot"
picture="$out/sample.svg"
[ "$#" -eq 0 ] && picture=docs/sample.svg
if command -v dot >/dev/null 2>&1; then
  dot -Tsvg "$out/sample.dot" -o "$picture"
  echo "rendered $picture" >&2
else
  echo "Graphviz's dot is not installed; no picture rendered" >&2
fi
