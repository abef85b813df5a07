#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
#   scripts/setup.sh [--sanitize] [--no-build]
# The normal build goes to build/, the sanitizer build (AddressSanitizer + UndefinedBehavior-
# Sanitizer) to build-asan/. Nothing is downloaded from anywhere but Debian's package registry.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
build=1
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    --no-build) build=0 ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done < scripts/packages.txt

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null; then sudo=(sudo); else
      echo "setup: these packages are missing and this user cannot install them: ${missing[*]}" >&2
      echo "setup: install them as root (apt-get install ${missing[*]}) and run this again." >&2
      exit 1
    fi
  fi
  if ! "${sudo[@]}" apt-get update -qq || \
     ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
       "${missing[@]}"; then
    echo "setup: could not install ${missing[*]} with apt-get; see the messages above." >&2
    exit 1
  fi
fi

((build)) || exit 0

if ((sanitize)); then
  dir=build-asan
  options=(-DKELTO_SANITIZE=ON -DKELTO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
else
  dir=build
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$dir"
ln -sf "$dir/compile_commands.json" compile_commands.json 2>/dev/null || true
