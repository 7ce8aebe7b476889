#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the Debian packages named on the command line that are missing.
# Needs root (or sudo) only when something is missing.
set -euo pipefail
missing=()
for pkg in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }
# i386 packages (wine32) need the architecture first.
for pkg in "${missing[@]}"; do
  if [[ "$pkg" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    stamp=/var/lib/apt/periodic/kovrand-update-stamp
    as_root rm -f "$stamp"
  fi
done
echo "Installing: ${missing[*]}"
stamp=/var/lib/apt/periodic/kovrand-update-stamp
if [[ ! -f "$stamp" ]] || [[ $(find "$stamp" -mmin +60 2>/dev/null) ]]; then
  as_root apt-get update -qq
  as_root mkdir -p "$(dirname "$stamp")"
  as_root touch "$stamp"
fi
install() { as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; }
# A package list older than an architecture added since (by another program
# on this machine) fails the install: read the lists again once.
install || { as_root apt-get update -qq && as_root touch "$stamp" && install; }
