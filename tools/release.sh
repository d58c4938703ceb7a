#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Makes the source release of the committed tree (HEAD) in build/release/:
# pkgdot-VERSION.tar.gz, with VERSION the CMake project version of that
# commit, and beside it the port's distinfo for exactly those bytes. Prints
# the tarball's path.
#
# A work tree with uncommitted changes to tracked files is refused: the
# tarball holds the commit, and its name and contents would disagree.
# The same commit gives the same bytes wherever and however often this
# runs, whatever the releaser's git configuration: git archive lays the
# files in a fixed order with the commit's time, owner root and modes 0644
# and 0755 (tar.umask set here), and compresses them with its own gzip
# (zlib, level 9, no name nor time), since the gzip programs of the
# systems compress to different bytes. What the tarball leaves out is
# marked export-ignore in .gitattributes.
set -eu
cd "$(dirname "$0")/.."
fail() {
  echo "$0: $*" >&2
  exit 1
}

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  git status --short --untracked-files=no >&2
  fail "uncommitted changes to tracked files (above); commit them, since the release is cut from the commit"
fi
commit=$(git rev-parse --verify 'HEAD^{commit}')
version=$(git show "$commit:CMakeLists.txt" | sed -n 's/^project(pkgdot VERSION \([0-9.]*\) .*/\1/p')
[ -n "$version" ] || fail "no project version in the CMakeLists.txt of $commit"

# git's own gzip came with git 2.38; before, the configured command would
# be run instead.
git_version=$(git --version | sed -n 's/^git version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
major=${git_version% *}
minor=${git_version#* }
if [ -z "$git_version" ] || [ "$major" -lt 2 ] || { [ "$major" -eq 2 ] && [ "$minor" -lt 38 ]; }; then
  fail "needs git 2.38 or later, whose archive has a gzip of its own"
fi

# sha256sum where it is (GNU, and FreeBSD 14), else BSD's sha256; chosen
# before anything is written.
if command -v sha256sum >/dev/null 2>&1; then
  digest_tool=sha256sum
elif command -v sha256 >/dev/null 2>&1; then
  digest_tool=sha256
else
  fail "neither sha256sum nor sha256 is on PATH"
fi

name=pkgdot-$version
out=build/release
tarball=$out/$name.tar.gz
mkdir -p "$out"
rm -f "$out/distinfo"
git -c tar.umask=0022 -c tar.tar.gz.command="git archive gzip" archive --format=tar.gz -9 \
  --prefix="$name/" -o "$tarball.part" "$commit"
mv "$tarball.part" "$tarball"

if [ "$digest_tool" = sha256sum ]; then
  sha256=$(sha256sum "$tarball" | sed 's/ .*//')
else
  sha256=$(sha256 -q "$tarball") || sha256=""
fi
if [ "${#sha256}" -ne 64 ] || [ -n "$(printf '%s' "$sha256" | tr -d 0-9a-f)" ]; then
  rm -f "$tarball"
  fail "$digest_tool gave no SHA-256 digest of $tarball: '$sha256'"
fi
size=$(wc -c <"$tarball" | tr -d ' ')

# As make makesum writes it; the time stamp is the commit's, so that the
# file too is the same on every run.
{
  echo "TIMESTAMP = $(git log -1 --format=%ct "$commit")"
  echo "SHA256 ($name.tar.gz) = $sha256"
  echo "SIZE ($name.tar.gz) = $size"
} >"$out/distinfo.part"
mv "$out/distinfo.part" "$out/distinfo"
echo "$tarball"
