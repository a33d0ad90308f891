#!/usr/bin/env bash
# check_installed_package.sh BUILD_DIR EXAMPLES_DIR CXX
# Installs BUILD_DIR into a scratch prefix, builds the example against the
# installed package with CMake and with pkg-config, and checks that each
# build backs up, lists and restores a small folder; the program, when
# built, comes with its manual page and completion files.
set -euo pipefail
build=$1 examples=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
# The program comes with its manual page and its bash and zsh completion.
if [ -e "$build/cli/stovrane" ]; then
  for file in bin/stovrane share/man/man1/stovrane.1 share/bash-completion/completions/stovrane \
              share/zsh/site-functions/_stovrane; do
    [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
  done
  man -l "$work/prefix/share/man/man1/stovrane.1" | grep -q 'stovrane restore' || { echo "the manual page does not render"; exit 1; }
fi
mkdir -p "$work/source/sub"
printf 'first file\n' >"$work/source/a.txt"
printf 'second file\n' >"$work/source/sub/b.txt"

check_example() {  # PROGRAM NAME
  local program=$1 name=$2
  rm -rf "$work/restored" "$work/archive.bck"
  "$program" "$work/source" "$work/archive.bck" "$work/restored" >"$work/$name.out"
  grep -q '^Example: 2 files' "$work/$name.out" || { echo "$name: listing wrong:"; cat "$work/$name.out"; exit 1; }
  cmp "$work/source/a.txt" "$work/restored${work}/source/a.txt"
  cmp "$work/source/sub/b.txt" "$work/restored${work}/source/sub/b.txt"
  echo "$name: backed up, listed and restored"
}

cmake -S "$examples" -B "$work/cmake-build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check_example "$work/cmake-build/backup_list_restore" find_package

libdir=$(dirname "$(find "$work/prefix" -name stovrane.pc)")
# shellcheck disable=SC2046
"$cxx" "$examples/backup_list_restore.cpp" -o "$work/pkg-config-example" \
  $(PKG_CONFIG_PATH="$libdir" pkg-config --define-prefix --cflags --libs stovrane)
check_example "$work/pkg-config-example" pkg-config
