#!/usr/bin/env bash
# Checks that the source folders include only downwards:
#   platform/  <  store/  <  shell/  <  cards/ design/ search/  <  app/
# platform/ names only its own headers, store/ also platform/'s, shell/ also
# store/'s (it reaches the windows through its hooks), the window folders
# also shell/'s and each other's, and only app/ (the program's start and
# wiring) names every folder. A header is named from the source root
# ("store/Global.h"), never by a path with "..".
# Prints each include that breaks this as FILE:LINE and exits 1.
# Usage: scripts/check-includes.sh [SOURCE_ROOT]   (default: this checkout)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The folders a folder may include from, itself among them.
allowed() {
  case "$1" in
    platform) echo "platform" ;;
    store) echo "platform store" ;;
    shell) echo "platform store shell" ;;
    cards|design|search) echo "platform store shell cards design search" ;;
    app) echo "platform store shell cards design search app" ;;
  esac
}
folders="platform store shell cards design search app"

bad=0
for dir in $folders; do
  [ -d "$dir" ] || continue
  ok=" $(allowed "$dir") "
  # FILE:LINE:TEXT of every include naming a project folder or using "..".
  while IFS= read -r hit; do
    file="${hit%%:*}"; rest="${hit#*:}"
    line="${rest%%:*}"; text="${rest#*:}"
    target="$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")"
    case "$target" in
      *..*)
        echo "$file:$line: includes \"$target\" by a relative path; name it from the source root" >&2
        bad=1; continue ;;
    esac
    top="${target%%/*}"
    case " $folders " in *" $top "*) ;; *) continue ;; esac
    if [[ "$ok" != *" $top "* ]]; then
      echo "$file:$line: includes $target, but $dir/ may include only from $(allowed "$dir" | sed -E 's#([a-z]+)#\1/#g')" >&2
      bad=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$dir" || true)
done

if [ "$bad" -ne 0 ]; then
  echo "check-includes: upward includes found (see above)" >&2
  exit 1
fi
echo "check-includes: every include points downwards"
