#!/usr/bin/env bash
# The bash completion of quarnel-pack: what it offers for a table of command
# lines, in a scratch folder of known names, and that its tables name
# exactly the commands and long options of `quarnel-pack --help`.
set -uo pipefail
completion=$(realpath "$1")
pack=$(realpath "$2")

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir out other
touch a.dat b.dat -- -odd.dat

# shellcheck source=/dev/null
source "$completion"

failures=0
# expect "WORDS" "OFFERED": WORDS is the command line split as bash splits
# it ("|" between words, the last one being completed), OFFERED the sorted
# words offered, separated by spaces.
expect() {
  local line=$1
  COMP_WORDS=()
  while true; do
    COMP_WORDS+=("${line%%|*}")
    [[ $line == *"|"* ]] || break
    line=${line#*|}
  done
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quarnel_pack
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ $offered != "$2" ]]; then
    echo "for '$1': offered '$offered', expected '$2'" >&2
    failures=$((failures + 1))
  fi
}

expect "quarnel-pack|" "assemble create dump extract help list optimize recover scan test"
expect "quarnel-pack|ex" "extract"
expect "quarnel-pack|--v" "--version"
expect "quarnel-pack|extract|--d" "--directory"
expect "quarnel-pack|extract|-C|" "other out"
expect "quarnel-pack|extract|--directory|=|o" "other out"
expect "quarnel-pack|extract|--directory|=" "other out"
expect "quarnel-pack|extract|--directory|=|out|a" "a.dat"
expect "quarnel-pack|extract|-s|" ""
expect "quarnel-pack|-T|4|list|--j" "--json"
expect "quarnel-pack|list|--threads|=|4|b" "b.dat"
expect "quarnel-pack|list|a.dat|" "-odd.dat a.dat b.dat other out"
expect "quarnel-pack|test|-q|-" "-- --files-from --help --null --progress-delay --quiet --threads --verbose --version -T -V -h -q -v"
expect "quarnel-pack|create|--s" "--split"
expect "quarnel-pack|create|--files-from|=|b" "b.dat"
expect "quarnel-pack|create|--files-from|" "-odd.dat a.dat b.dat other out"
expect "quarnel-pack|extract|--st" "--stdout"
expect "quarnel-pack|test|--|-" "-odd.dat"
expect "quarnel-pack|create|-T|" ""
expect "quarnel-pack|help|" ""
expect "quarnel-pack|dump|--s" "--sections"
expect "quarnel-pack|dump|-s|" ""
# extract and dump take several files: names go on after the first.
expect "quarnel-pack|dump|a.dat|" "-odd.dat a.dat b.dat other out"
expect "quarnel-pack|dump|a.dat|-s|1|b" "b.dat"
expect "quarnel-pack|dump|a.dat|--" "-- --files-from --help --null --sections --version"
expect "quarnel-pack|extract|--files-from|=|b" "b.dat"
expect "quarnel-pack|extract|-c|a.dat|b" "b.dat"
expect "quarnel-pack|extract|a.dat|-C|out|a.dat|" "-odd.dat a.dat b.dat other out"
expect "quarnel-pack|assemble|-" "-- --force --help --version -V -f -h"
expect "quarnel-pack|assemble|a" "a.dat"
expect "quarnel-pack|optimize|--p" "--progress-delay"
expect "quarnel-pack|extract|--p" "--progress-delay"
expect "quarnel-pack|list|--p" "--progress-delay"
expect "quarnel-pack|list|--progress-delay|" ""
expect "quarnel-pack|list|--q" "--quiet"

# The tables against the help text: the same commands, the same long options.
help=$("$pack" --help)
help_commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | awk 'NR > 1 && /^  [a-z]/ { print $1 }' | sort)
table_commands=$(printf '%s\n' "${!_quarnel_pack_options[@]}" | sort)
if [[ $help_commands != "$table_commands" ]]; then
  echo "commands in --help: $(echo $help_commands); in the completion: $(echo $table_commands)" >&2
  failures=$((failures + 1))
fi
help_options=$(grep -o -E -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
table_options=$(printf '%s\n' "${_quarnel_pack_options[@]}" $_quarnel_pack_global_options |
  tr ' ' '\n' | grep -E -- '^--[a-z]' | sort -u)
if [[ $help_options != "$table_options" ]]; then
  echo "long options in --help and in the completion differ:" >&2
  diff <(echo "$help_options") <(echo "$table_options") >&2
  failures=$((failures + 1))
fi

exit $((failures != 0))
