#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that no source file includes a header of a higher layer. The layers, lowest first:
# platform, settings, sensors, then alarms, history and export side by side, monitor, ui, app; a
# file may include its own layer and lower ones. The three side by side include none of each other.
set -euo pipefail
cd "$(dirname "$0")/../src"
layers=(platform settings sensors alarms history export monitor ui app)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
# alarms, history and export share one rank: neither may include the others.
sideBySide() { case "$1" in alarms | history | export) return 0 ;; esac; return 1; }

# Where each of the project's headers lives.
declare -A home
while IFS= read -r header; do
  home[$(basename "$header")]=${header%%/*}
done < <(find . -name '*.h' -printf '%P\n')
# Headers generated from the windows' forms belong to ui.
for form in ui/*.ui; do home["ui_$(basename "${form%.ui}").h"]=ui; done

status=0
while IFS= read -r file; do
  layer=${file%%/*}
  own=$(rank "$layer")
  while IFS= read -r included; do
    target=${home[$included]:-}
    [ -n "$target" ] || continue
    if [ "$(rank "$target")" -gt "$own" ] || { [ "$target" != "$layer" ] && sideBySide "$target" && sideBySide "$layer"; }; then
      echo "$file includes $included from $target/, a higher layer than $layer/ or one beside it" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | xargs -r -n1 basename)
done < <(find . \( -name '*.cpp' -o -name '*.h' \) -printf '%P\n')
[ "$status" -eq 0 ] && echo "layers: no include runs upward"
exit "$status"
