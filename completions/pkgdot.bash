# SPDX-License-Identifier: BSD-2-Clause
# bash completion for pkgdot(1): every argument is the name of an installed
# package, as pkg query lists them.

_pkgdot() {
  local word=$2 names name
  COMPREPLY=()
  # Nothing is offered, and nothing shown, where pkg is missing or fails.
  type -P pkg >/dev/null || return 0
  names=$(command pkg query '%n' 2>/dev/null) || return 0
  while IFS= read -r name; do
    # test(1) compares exactly, whatever nocasematch says.
    [ -n "$name" ] && [ "${name:0:${#word}}" = "$word" ] && COMPREPLY+=("$name")
  done <<<"$names"
  return 0
}
complete -F _pkgdot pkgdot
