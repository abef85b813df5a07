#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
#   scripts/setup.sh [--sanitize | --clang-check] [--werror] [--no-build]
#   (default)       the Release build in build/
#   --sanitize      a Debug build with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#   --clang-check   every source compiled by clang++ for its diagnostics, nothing linked, in
#                   build-clang/ (always with warnings as errors: it exists to find them)
#   --werror        warnings in our own code are errors (CI and scripts/test.sh); a tree
#                   configured without it keeps what it had, and a new one starts without
# Nothing is downloaded from anywhere but Debian's package registry.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=release
build=1
werror=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) kind=sanitize ;;
    --clang-check) kind=clang-check ;;
    --werror) werror=1 ;;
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

options=()
((werror)) && options+=(-DKELTO_WERROR=ON)
case "$kind" in
  release)
    dir=build
    options+=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize)
    dir=build-asan
    options+=(-DKELTO_SANITIZE=ON -DKELTO_BUILD_BENCH=OFF -DKELTO_BUILD_FUZZ=OFF
      -DCMAKE_BUILD_TYPE=Debug) ;;
  clang-check)
    dir=build-clang
    # No optimisation and no debug information: only the diagnostics are wanted.
    options+=(-DCMAKE_CXX_COMPILER=clang++ -DKELTO_CHECK_ONLY=ON -DKELTO_WERROR=ON
      -DKELTO_BUILD_FUZZ=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=) ;;
esac
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null

cmake --build "$dir"
if [[ "$kind" == release ]]; then
  ln -sf "$dir/compile_commands.json" compile_commands.json 2>/dev/null || true
fi
