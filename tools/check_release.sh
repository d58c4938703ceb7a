#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Checks the source release and the port. The release is cut, as
# tools/release.sh cuts it, from a scratch clone whose commit holds the
# tracked files as they stand in the work tree, committed or not; then:
# - two runs give the same bytes, and so does a releaser whose git has
#   tar.umask = user (under the umasks 0002 and 0022) or another gzip
#   command configured; members have modes 0644 and 0755 only;
# - the distinfo names the tarball's true SHA-256 (computed here by CMake,
#   not as the script computes it) and size, also where the only digest
#   tool is BSD's sha256; without a digest, no distinfo nor tarball;
# - a raised version that is not committed is refused;
# - the tarball holds what a user or porter builds and tests from, not the
#   port nor the files that serve this repository's CI;
# - built from the tarball as the ports framework builds it (the arguments
#   of USES=cmake with the port's own, and CMake's rules for DragonFly), it
#   installs exactly the port's PLIST_FILES, manual pages compressed only
#   where the framework compresses them; and the port's make test, run as
#   the framework runs it with DESTDIR set to the stage, passes and leaves
#   the stage as it was.
# Each mismatch is named.
set -eu
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1 || [ ! -d packaging ]; then
  echo "release check skipped: it needs a git checkout with the port, not a release tarball"
  exit 0
fi
port=packaging/ports/ports-mgmt/pkgdot
failed=0
mismatch() {
  echo "release check: $*" >&2
  failed=1
}

# The words that a make variable of the port's Makefile is set to, with
# = or +=, over continued lines.
port_variable() {
  awk -v name="$1" '
    !listing && $0 ~ "^" name "[+]?=" { listing = 1; sub("^" name "[+]?=", "") }
    listing { line = $0; more = sub(/\\$/, "", line); n = split(line, words, /[ \t]+/)
              for (i = 1; i <= n; ++i) if (words[i] != "") print words[i]
              if (!more) listing = 0 }' "$port/Makefile"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# git stash create commits the work tree's tracked files without touching
# any branch, the index or the files; with nothing changed it prints nothing.
snapshot=$(GIT_AUTHOR_NAME=check GIT_AUTHOR_EMAIL=check@invalid GIT_COMMITTER_NAME=check \
  GIT_COMMITTER_EMAIL=check@invalid git stash create)
[ -n "$snapshot" ] || snapshot=$(git rev-parse HEAD)
repo=$work/repo
git clone -q --shared --no-checkout . "$repo"
git -C "$repo" checkout -q --detach "$snapshot"

release() {
  (cd "$repo" && tools/release.sh)
}
tarball=$(release)
name=${tarball##*/}
version=${name#pkgdot-}
version=${version%.tar.gz}
tarball=$repo/$tarball
distinfo=$repo/build/release/distinfo
port_version=$(port_variable DISTVERSION)
[ "$port_version" = "$version" ] ||
  mismatch "the port's DISTVERSION is $port_version, the project's version $version"
inner_version=$(tar -xzOf "$tarball" "pkgdot-$version/CMakeLists.txt" |
  sed -n 's/^project(pkgdot VERSION \([0-9.]*\) .*/\1/p')
[ "$inner_version" = "$version" ] ||
  mismatch "$name holds version $inner_version"
cp "$tarball" "$work/first.tar.gz"
cp "$distinfo" "$work/first.distinfo"

# The same bytes again, and whatever the releaser's git configuration.
same_bytes() {
  cmp -s "$tarball" "$work/first.tar.gz" || mismatch "$1 gave another tarball"
  cmp -s "$distinfo" "$work/first.distinfo" || mismatch "$1 gave another distinfo"
}
release >/dev/null
same_bytes "a second run"
git -C "$repo" config tar.umask user
(umask 0002 && release >/dev/null)
same_bytes "tar.umask = user under umask 0002"
(umask 0022 && release >/dev/null)
same_bytes "tar.umask = user under umask 0022"
git -C "$repo" config --unset tar.umask
git -C "$repo" config tar.tar.gz.command "gzip -c -1"
release >/dev/null
same_bytes "a configured gzip command"
git -C "$repo" config --unset tar.tar.gz.command

modes=$(tar -tvzf "$tarball" | awk '{ print $1 }' | LC_ALL=C sort -u | tr '\n' ' ')
[ "$modes" = "-rw-r--r-- -rwxr-xr-x drwxr-xr-x " ] ||
  mismatch "the members' modes are $modes, not only 0644 and 0755"

# The digest, computed another way than the script's.
digest() {
  cmake -E sha256sum "$1" | cut -d' ' -f1
}
sha256=$(digest "$tarball")
size=$(wc -c <"$tarball" | tr -d ' ')
check_distinfo() {
  grep -qx "SHA256 ($name) = $sha256" "$distinfo" ||
    mismatch "$1: distinfo does not give the tarball's SHA256 $sha256: $(grep SHA256 "$distinfo")"
  grep -qx "SIZE ($name) = $size" "$distinfo" ||
    mismatch "$1: distinfo does not give the tarball's size $size"
}
check_distinfo "with sha256sum"

# A PATH of the tools that the script uses, sha256sum left out: with no
# digest tool at all, with a sha256 that prints nothing, and with a
# stand-in for BSD's sha256, which prints the digest alone for -q FILE.
tools=$work/tools
mkdir "$tools"
for tool in sh git sed mkdir mv rm wc tr cut cat dirname gzip; do
  ln -s "$(command -v "$tool")" "$tools/$tool"
done
release_with_tools() {
  (cd "$repo" && PATH=$tools tools/release.sh)
}
# Without a digest the release stops, and leaves neither distinfo nor
# tarball.
expect_no_release() {
  rm -f "$distinfo" "$tarball"
  if release_with_tools >"$work/no-digest.log" 2>&1; then
    mismatch "$1: the release did not stop"
  fi
  [ ! -e "$distinfo" ] || mismatch "$1: a distinfo was written: $(cat "$distinfo")"
  [ ! -e "$tarball" ] || mismatch "$1: the tarball was left"
}
expect_no_release "with neither sha256sum nor sha256"
printf '#!/bin/sh\nexit 0\n' >"$tools/sha256"
chmod 755 "$tools/sha256"
expect_no_release "with a sha256 that prints nothing"
cmake_path=$(command -v cmake)
cat >"$tools/sha256" <<EOF
#!/bin/sh
[ "\$#" -eq 2 ] && [ "\$1" = -q ] || { echo "usage: sha256 -q file" >&2; exit 64; }
"$cmake_path" -E sha256sum "\$2" | cut -d' ' -f1
EOF
chmod 755 "$tools/sha256"
release_with_tools >"$work/bsd.log" 2>&1 ||
  { cat "$work/bsd.log" >&2; mismatch "with only BSD's sha256 the release failed"; }
check_distinfo "with only BSD's sha256"

# A raised version that is not committed: the tarball would carry another
# version than its name.
sed 's/^project(pkgdot VERSION [0-9.]*/project(pkgdot VERSION 99.0.0/' "$repo/CMakeLists.txt" \
  >"$work/raised" && cp "$work/raised" "$repo/CMakeLists.txt"
if release >"$work/raised.log" 2>&1; then
  mismatch "with the version raised and not committed, the release was cut: $(cat "$work/raised.log")"
elif ! grep -q "uncommitted" "$work/raised.log"; then
  mismatch "the refusal of an uncommitted change does not say why: $(cat "$work/raised.log")"
fi
[ ! -e "$repo/build/release/pkgdot-99.0.0.tar.gz" ] || mismatch "a tarball was named after an uncommitted version"
git -C "$repo" checkout -q -- CMakeLists.txt

# What the tarball holds.
tar -tzf "$tarball" | sed "s|^pkgdot-$version/||" >"$work/members"
for kept in CMakeLists.txt CMakePresets.json LICENSE NEWS.md README.md pkgdot.1 docs/design.md \
  src/main.cpp tests/pkgdot_test.cpp tests/memcheck.sh tests/zsh_complete.zsh tools/pkg_standin.cpp \
  examples/sample.db completions/pkgdot.bash completions/_pkgdot completions/pkgdot.fish; do
  grep -qx "$kept" "$work/members" || mismatch "the tarball lacks $kept"
done
for left in packaging/ .ci/ .gitattributes build/; do
  ! grep -q "^$left" "$work/members" || mismatch "the tarball holds $left"
done

# Built as the ports framework builds it: USES=cmake's arguments, the
# port's CMAKE_ARGS, CMAKE_ON and CMAKE_OFF, CMake's rules for DragonFly
# (on which GNUInstallDirs puts manual pages in man), CMake's Makefile
# generator (DPorts builds without ninja) run by BSD make where it is
# installed, as on the BSDs, and make install/strip into the staging
# folder, DESTDIR among make's arguments.
tar -xzf "$tarball" -C "$work"
source_dir=$work/pkgdot-$version
make_program=make
command -v bmake >/dev/null 2>&1 && make_program=bmake
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
flags="-O2 -pipe -fstack-protector-strong -fno-strict-aliasing"
set -- -G "Unix Makefiles" -DCMAKE_MAKE_PROGRAM="$make_program" \
  "-DCMAKE_CXX_FLAGS:STRING=$flags" "-DCMAKE_CXX_FLAGS_RELEASE:STRING=$flags -DNDEBUG" \
  -DCMAKE_INSTALL_PREFIX:PATH=/usr/local -DCMAKE_BUILD_TYPE:STRING=Release \
  -DTHREADS_HAVE_PTHREAD_ARG:BOOL=YES -DCMAKE_INSTALL_RPATH_USE_LINK_PATH=YES \
  -DCMAKE_NO_BUILTIN_CHRPATH:BOOL=ON -DCMAKE_VERBOSE_MAKEFILE:BOOL=ON \
  -DFETCHCONTENT_FULLY_DISCONNECTED:BOOL=ON
for argument in $(port_variable CMAKE_ARGS); do set -- "$@" "$argument"; done
for variable in $(port_variable CMAKE_ON); do set -- "$@" "-D$variable:BOOL=ON"; done
for variable in $(port_variable CMAKE_OFF); do set -- "$@" "-D$variable:BOOL=OFF"; done
build=$work/.build
stage=$work/stage
cmake -S "$source_dir" -B "$build" -DCMAKE_SYSTEM_NAME=DragonFly "$@" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; mismatch "the tarball does not configure"; exit 1; }
(cd "$build" && "$make_program" -j "$jobs" DESTDIR="$stage" all) >"$work/build.log" 2>&1 ||
  { tail -80 "$work/build.log"; mismatch "the tarball does not build"; exit 1; }
(cd "$build" && "$make_program" DESTDIR="$stage" install/strip) >"$work/install.log" 2>&1 ||
  { tail -80 "$work/install.log"; mismatch "the tarball does not install"; exit 1; }
# The framework compresses manual pages under PREFIX/share/man, and only there.
if [ -d "$stage/usr/local/share/man" ]; then
  find "$stage/usr/local/share/man" -type f -name '*.[1-9]' -exec gzip -n -9 {} +
fi
# Every file and link of the stage, relative to the prefix.
staged_files() {
  (cd "$stage" && find . ! -type d | sed 's|^\./||; s|^usr/local/||' | LC_ALL=C sort)
}
staged_files >"$work/installed"
port_variable PLIST_FILES | LC_ALL=C sort >"$work/listed"
if ! cmp -s "$work/installed" "$work/listed"; then
  mismatch "the staged install and the port's PLIST_FILES differ (< installed, > listed):"
  diff "$work/installed" "$work/listed" | grep '^[<>]' >&2 || true
fi
PATH=/nonexistent "$stage/usr/local/bin/pkgdot" >/dev/null 2>&1 && status=0 || status=$?
[ "$status" -eq 101 ] || mismatch "the installed pkgdot without pkg ended with $status, not 101"

# The port's make test, as the framework runs it: the same arguments and
# make with the testing switch on, then make all and make test with
# DESTDIR=STAGEDIR among make's arguments, which make hands on to ctest and
# to every test, in the environment and in MAKEFLAGS. The environment also
# holds build settings that a packager's may, none of which may sway a
# test. Built for this machine, whose libraries CMake's rules for
# DragonFly do not find. The suite must pass, and the stage must still
# hold exactly the port's files.
build=$work/.build-tests
cmake -S "$source_dir" -B "$build" "$@" -DBUILD_TESTING:BOOL=ON >"$work/configure-tests.log" 2>&1 ||
  { cat "$work/configure-tests.log"; mismatch "the tarball's tests do not configure"; exit 1; }
(cd "$build" && "$make_program" -j "$jobs" DESTDIR="$stage" all) >"$work/build-tests.log" 2>&1 ||
  { tail -80 "$work/build-tests.log"; mismatch "the tarball's tests do not build"; exit 1; }
if ! (cd "$build" && env CTEST_PARALLEL_LEVEL="$jobs" CMAKE_INSTALL_MODE=ABS_SYMLINK \
  CMAKE_INSTALL_PREFIX="$work/elsewhere" CMAKE_GENERATOR=Ninja CMAKE_BUILD_TYPE=Debug \
  CMAKE_BUILD_PARALLEL_LEVEL=1 "$make_program" DESTDIR="$stage" test) >"$work/test.log" 2>&1; then
  tail -80 "$work/test.log"
  mismatch "the port's make test fails:" \
    "$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$work/test.log" | tr '\n' ' ')"
fi
staged_files >"$work/tested"
if ! cmp -s "$work/installed" "$work/tested"; then
  mismatch "the port's make test changed the stage (< before, > after):"
  diff "$work/installed" "$work/tested" | grep '^[<>]' >&2 || true
fi
[ ! -e "$work/elsewhere" ] || mismatch "the tests installed into the environment's CMAKE_INSTALL_PREFIX"

[ "$failed" -eq 0 ] || exit 1
echo "release $name: the same bytes on every run and configuration, a true distinfo," \
  "the uncommitted refused, builds and installs what the port lists, and its make test" \
  "passes and leaves the stage alone"
echo "installed as the port installs it:"
sed 's/^/  /' "$work/installed"
echo "distinfo:"
sed 's/^/  /' "$distinfo"
