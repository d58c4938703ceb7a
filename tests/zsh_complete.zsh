# SPDX-License-Identifier: BSD-2-Clause
# Usage: zsh -f zsh_complete.zsh FOLDER OUTPUT WORD...
# Types WORD... into an interactive zsh on a pseudo-terminal, with the
# completion functions of FOLDER first on fpath, and presses Tab. Prints
# each match that zsh's own completion finds for the last word, one a
# line, then a line "--terminal--" and what the terminal showed. OUTPUT is
# a file for the matches, which it removes. Exits with 77 where zsh has no
# zsh/zpty.
zmodload zsh/zpty 2>/dev/null || exit 77
folder=$1 out=$2
shift 2
: >| $out
zpty shell zsh -f -i
zpty -w shell "PS1='> '; PS2=''; out=${(q)out}; fpath=(${(q)folder} \$fpath)"
zpty -w shell 'autoload -Uz compinit && compinit -u -D'
# A matching looser than the names' own, as many users configure.
zpty -w shell "zstyle ':completion:*' matcher-list 'm:{a-z}={A-Z}'"
# Each match is written down as zsh's own matching takes it (compadd -O),
# then added as usual; the widget marks the end of one completion.
zpty -w shell 'compadd() { local -a m; builtin compadd -O m "$@"; (( $#m )) && print -rl -- "${m[@]}" >>| $out; builtin compadd "$@"; }'
zpty -w shell 'complete-and-mark() { _main_complete; print -r -- --end-- >>| $out; }'
zpty -w shell 'zle -C complete-and-mark complete-word complete-and-mark; bindkey "^I" complete-and-mark'
zpty -w -n shell "${(j: :)@}"$'\t'
for i in {1..200}; do
  grep -q -- '^--end--$' $out && break
  sleep 0.1
done
screen=
while zpty -rt shell chunk; do screen+=$chunk; done
zpty -d shell
grep -v -- '^--end--$' $out
rm -f $out
print -r -- --terminal--
print -r -- $screen
