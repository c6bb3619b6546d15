#!/usr/bin/env bash
# Installs what building, testing and the demo need on a Debian machine
# (run as root). Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build clang libclang-rt-14-dev
          libgtest-dev qt6-base-dev libgl-dev libcurl4-openssl-dev curl
          mdbtools python3-pyftpdlib poppler-utils xvfb xauth)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian; take Debian's only when absent.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# mdb-reader: the second independent reader the tests check our files with.
if [ ! -d tests/node/node_modules/mdb-reader ]; then
  (cd tests/node && npm install --no-audit --no-fund --silent)
fi
