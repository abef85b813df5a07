#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
#   scripts/setup.sh [--sanitize] [--werror] [--no-build]
#   (default)    the Release build with g++ in build/
#   --sanitize   a Debug build with clang++, AddressSanitizer and UndefinedBehaviorSanitizer in
#                build-asan/ of what the unit and peers tests run; clang++ parses every other
#                source there too (benchmarks, mains, window and end-to-end tests)
#   --werror     warnings in our own code are errors (CI and scripts/test.sh); a tree configured
#                without it keeps what it had, and a new one starts without
# Nothing is downloaded from anywhere but Debian's package registry.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
build=1
werror=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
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
if ((sanitize)); then
  dir=build-asan
  options+=(-DCMAKE_CXX_COMPILER=clang++ -DKELTO_SANITIZE=ON -DKELTO_BUILD_FUZZ=OFF
    -DCMAKE_BUILD_TYPE=Debug)
else
  dir=build
  options+=(-DCMAKE_BUILD_TYPE=Release)
fi
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null

if ((sanitize)); then
  # The sanitizer run needs only what the unit and peers tests run; every other source is parsed
  # by the same compiler without being compiled or linked (cmake/ParseUnbuilt.cmake).
  cmake --build "$dir" --target unit_and_peers_tests
  cmake -DBUILD_DIR="$dir" -P cmake/ParseUnbuilt.cmake
  ninja -C "$dir/parse-only"
else
  cmake --build "$dir"
fi
((sanitize)) || ln -sf "$dir/compile_commands.json" compile_commands.json 2>/dev/null || true
