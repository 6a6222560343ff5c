#!/usr/bin/env bash
# Installs the Debian packages that building and running loomrun need;
# with --tests also what only the tests need (GoogleTest, the independent
# readers the end-to-end tests compare with, clang for fuzzing), and with
# LOOMRUN_WINDOWS=1 the Windows cross build and Wine. Further arguments are
# more package names. Idempotent: asks apt only for what is missing, and
# runs `apt-get update` only then. Works as root; uses sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libjavascriptcoregtk-4.1-dev libpugixml-dev libzip-dev zlib1g-dev rapidjson-dev
  libhunspell-1.7-0 hunspell-en-us hunspell-ru
  libgumbo-dev
)
test_packages=(
  git libgtest-dev libgmock-dev libbenchmark-dev hunspell
  python3 python3-docx python3-jsonschema pandoc chromium clang-14 libclang-rt-14-dev
  libreoffice-writer-nogui
)
windows_packages=(g++-mingw-w64-x86-64 wine64 wine)

for argument in "$@"; do
  if [[ "$argument" == --tests ]]; then
    packages+=("${test_packages[@]}")
  else
    packages+=("$argument")
  fi
done
if [[ "${LOOMRUN_WINDOWS:-0}" == 1 ]]; then
  packages+=("${windows_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if (( ${#missing[@]} == 0 )); then
  exit 0
fi

sudo_prefix=()
if [[ "$(id -u)" != 0 ]]; then
  sudo_prefix=(sudo)
fi
echo "installing: ${missing[*]}" >&2
"${sudo_prefix[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
