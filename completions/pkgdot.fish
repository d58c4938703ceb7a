# SPDX-License-Identifier: BSD-2-Clause
# fish completion for pkgdot(1): every argument is the name of an installed
# package, as pkg query lists them.

function __pkgdot_installed_packages
    # Nothing is offered, and nothing shown, where pkg is missing or fails.
    command -q pkg; or return
    set -l names (command pkg query '%n' 2>/dev/null); or return
    # Only the names that begin with the word as typed: fish would fall
    # back to names that merely hold it somewhere.
    set -l word (commandline -ct)
    set -l length (string length -- "$word")
    for name in $names
        set -l start (string sub -l $length -- $name)
        test "$start" = "$word"; and echo $name
    end
end

complete -c pkgdot -f -a '(__pkgdot_installed_packages)'
