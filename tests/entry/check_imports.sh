#!/usr/bin/env bash
# Fails when the module imports anything but the system DLLs a player has.
set -euo pipefail
imports=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/.*DLL Name: //p')
echo "$imports"
allowed='^(kernel32|user32|shell32|advapi32|ole32|dxgi|psapi|msvcrt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
bad=$(echo "$imports" | grep -v -i -E "$allowed" || true)
if [ -n "$bad" ]; then
  echo "imports that a player may not have: $bad" >&2
  exit 1
fi
