#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Makes the source release of the committed tree (HEAD) in build/release/:
# pkgdot-VERSION.tar.gz, with VERSION the CMake project version, and beside
# it the port's distinfo for exactly those bytes. The same commit gives the
# same bytes wherever and however often this runs: git archive lays the
# files in a fixed order with the commit's time and owner root, and gzip
# writes neither a name nor a time. Prints the tarball's path.
set -eu
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(pkgdot VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "$0: no project version in CMakeLists.txt" >&2; exit 1; }
name=pkgdot-$version
out=build/release
mkdir -p "$out"
git archive --format=tar --prefix="$name/" HEAD | gzip -n -9 >"$out/$name.tar.gz.part"
mv "$out/$name.tar.gz.part" "$out/$name.tar.gz"
sha256=$(sha256sum "$out/$name.tar.gz" 2>/dev/null | cut -d' ' -f1 ||
  sha256 -q "$out/$name.tar.gz")
size=$(wc -c <"$out/$name.tar.gz" | tr -d ' ')
# As make makesum writes it; the time stamp is the commit's, so that the
# file too is the same on every run.
{
  echo "TIMESTAMP = $(git log -1 --format=%ct HEAD)"
  echo "SHA256 ($name.tar.gz) = $sha256"
  echo "SIZE ($name.tar.gz) = $size"
} >"$out/distinfo"
echo "$out/$name.tar.gz"
