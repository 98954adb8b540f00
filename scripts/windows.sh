#!/usr/bin/env bash
# Cross-builds the bots and their tests for 64-bit Windows with mingw-w64 and runs the whole
# test suite under wine. Started by `scripts/test --windows`; runs on its own as well.
#   build-windows/          the Windows build
#   build-windows/wine/     a fresh wine prefix for each run
#   build-winnative/        the native game simulator the Windows bot plays against
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

only_help_option "$@"

# The posix thread model compilers: the win32 model has no std::mutex, which GoogleTest
# needs. GoogleTest itself is compiled from Debian's sources with the same toolchain;
# zlib (the recording reader) comes built for mingw.
WINDOWS_DEPS=(g++-mingw-w64-x86-64-posix:x86_64-w64-mingw32-g++-posix
              libz-mingw-w64-dev:/usr/x86_64-w64-mingw32/include/zlib.h
              wine:wine wine64:/usr/lib/wine/wine64
              googletest:/usr/src/googletest/CMakeLists.txt python3:python3)

ensure_build_deps
ensure_packages "${WINDOWS_DEPS[@]}"

# The simulator runs natively beside the Windows bots, and the native bot and ace play the
# same games for comparison; all three are built where the simulator exists.
native_sim=""
native_bot=""
native_ace=""
if [ -f sim/CMakeLists.txt ]; then
  step "building the native simulator and bot in build-winnative"
  cmake -S . -B build-winnative -G Ninja -DCMAKE_BUILD_TYPE=Release -DASTRO_TESTS=OFF -DASTRO_BENCH=OFF >/dev/null
  # has_target reads the whole list: grep -q would end the pipe early, and ninja's
  # SIGPIPE, under pipefail, would leave the games out.
  if has_target build-winnative asteroids-sim; then
    cmake --build build-winnative --target asteroids-sim asteroids-bot asteroids-ace
    native_sim="$PWD/build-winnative/asteroids-sim"
    native_bot="$PWD/build-winnative/asteroids-bot"
    native_ace="$PWD/build-winnative/asteroids-ace"
  fi
fi

configure_and_build build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DASTRO_BENCH=OFF -DASTRO_NATIVE_SIM="$native_sim" -DASTRO_NATIVE_BOT="$native_bot" \
  -DASTRO_NATIVE_ACE="$native_ace"

export WINEDEBUG=-all
export WINEPREFIX="$PWD/build-windows/wine"
export WINEDLLOVERRIDES="mscoree,mshtml="  # a fresh prefix without the .NET and HTML installers
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
# A server still running for the old prefix would outlive its removal.
if [ -d "$WINEPREFIX" ]; then "$wineserver" --kill >/dev/null 2>&1 || true; fi
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"

# One wineserver for the whole run: started per test, it would cost each one seconds.
step "starting wineserver for $WINEPREFIX"
"$wineserver" --persistent
trap '"$wineserver" --kill >/dev/null 2>&1 || true' EXIT
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1

step "running tests under wine"
ctest --test-dir build-windows --output-on-failure -j "$(nproc)" --timeout 300
