#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Checks the source release and the port: tools/release.sh gives the same
# bytes twice, its distinfo names those bytes, and the tarball builds with
# only CMake and the compiler and installs, with the port's settings,
# exactly the files that the port's PLIST_FILES lists, man pages compressed
# as the ports framework compresses them. Each mismatch is named.
set -eu
cd "$(dirname "$0")/.."
port=packaging/ports/sysutils/pkgdot
failed=0
mismatch() {
  echo "release check: $*" >&2
  failed=1
}

# The release names itself after the project's version.
tarball=$(tools/release.sh)
version=${tarball##*/pkgdot-}
version=${version%.tar.gz}
port_version=$(sed -n 's/^DISTVERSION=[[:space:]]*//p' "$port/Makefile")
[ "$port_version" = "$version" ] ||
  mismatch "the port's DISTVERSION is $port_version, the project's version $version"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$tarball" "$work/first.tar.gz"
cp build/release/distinfo "$work/first.distinfo"
tools/release.sh >/dev/null
cmp -s "$tarball" "$work/first.tar.gz" || mismatch "two runs of tools/release.sh gave different tarballs"
cmp -s build/release/distinfo "$work/first.distinfo" || mismatch "two runs gave different distinfo files"

name=$(basename "$tarball")
sha256=$(sha256sum "$tarball" | cut -d' ' -f1)
size=$(wc -c <"$tarball" | tr -d ' ')
grep -qx "SHA256 ($name) = $sha256" build/release/distinfo ||
  mismatch "distinfo does not give the tarball's SHA256 $sha256"
grep -qx "SIZE ($name) = $size" build/release/distinfo ||
  mismatch "distinfo does not give the tarball's size $size"

# Built and installed as the port does: tests and stand-in off, the
# framework's prefix and manual folder.
tar -xzf "$tarball" -C "$work"
source_dir=$work/pkgdot-$version
[ ! -d "$source_dir/build" ] || mismatch "the tarball holds build output"
cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DPKGDOT_BUILD_STANDIN=OFF -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_MANDIR=man \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; mismatch "the tarball does not configure"; exit 1; }
cmake --build "$work/build" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; mismatch "the tarball does not build"; exit 1; }
DESTDIR=$work/stage cmake --install "$work/build" >/dev/null
find "$work/stage/usr/local/man" -type f -name '*.[1-9]' -exec gzip -n -9 {} +
(cd "$work/stage/usr/local" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
awk '/^PLIST_FILES=/ { listing = 1; sub(/^PLIST_FILES=/, "") }
     listing { line = $0; more = sub(/\\$/, "", line); n = split(line, words, /[ \t]+/)
               for (i = 1; i <= n; ++i) if (words[i] != "") print words[i]
               if (!more) listing = 0 }' "$port/Makefile" | LC_ALL=C sort >"$work/listed"
if ! cmp -s "$work/installed" "$work/listed"; then
  mismatch "the install and the port's PLIST_FILES differ (< installed, > listed):"
  diff "$work/installed" "$work/listed" | grep '^[<>]' >&2 || true
fi
gzip -dc "$work/stage/usr/local/man/man1/pkgdot.1.gz" | grep -q "first appeared in pkgdot ${version%.*}" ||
  mismatch "the manual page's HISTORY does not name version ${version%.*}"
PATH=/nonexistent "$work/stage/usr/local/bin/pkgdot" >/dev/null 2>&1 && status=0 || status=$?
[ "$status" -eq 101 ] || mismatch "the installed pkgdot without pkg ended with $status, not 101"

[ "$failed" -eq 0 ] || exit 1
echo "release $name: reproducible, distinfo matches, builds and installs what the port lists"
