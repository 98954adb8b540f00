# Shared by the scripts: their usage, dependency checks, the build, and waiting for a
# game server to listen. Each script sources it before it changes folder, then goes to
# the repository's root:
#   source "$(dirname "$0")/lib.sh"
#   cd "$ROOT"

# The running script and the repository's root, as absolute paths, and the script's
# name as the user reads it in messages (scripts/bench, data/recordings/make).
SCRIPT=$(cd "$(dirname "$0")" && pwd -P)/$(basename "$0")
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
SCRIPT_NAME=${SCRIPT#"$ROOT"/}

step() { printf '==> %s\n' "$*"; }

# Prints the running script's usage: the comment block after the first line (the
# shebang) up to the first line that is not a comment, without the leading "# ".
usage() { awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$SCRIPT"; }

refuse_option() { echo "$SCRIPT_NAME: unknown option '$1' (see --help)" >&2; exit 2; }

# For a script without options: --help prints its usage, anything else is refused.
only_help_option() {
  local arg
  for arg in "$@"; do
    case "$arg" in
      -h|--help) usage; exit 0 ;;
      *) refuse_option "$arg" ;;
    esac
  done
}

# Packages, as Debian names them, with a command or file that shows each: what the bot
# and the game servers need to build (PLAY_DEPS), what the viewer needs besides
# (VIEWER_DEPS), what the Debian package needs besides (PACKAGE_DEPS: the manual pages,
# the Depends field, CPack's look at the binaries), and everything the tests need
# (BUILD_DEPS, which build and check the package too).
PLAY_DEPS=(cmake:cmake ninja-build:ninja g++:g++ zlib1g-dev:/usr/include/zlib.h)
VIEWER_DEPS=(libsdl2-dev:/usr/include/SDL2/SDL.h libsdl2-image-dev:/usr/include/SDL2/SDL_image.h)
PACKAGE_DEPS=(help2man:help2man dpkg-dev:dpkg-shlibdeps file:file)
BUILD_DEPS=("${PLAY_DEPS[@]}" "${VIEWER_DEPS[@]}" "${PACKAGE_DEPS[@]}"
            libgtest-dev:/usr/include/gtest/gtest.h
            libbenchmark-dev:/usr/include/benchmark/benchmark.h
            xvfb:Xvfb x11-apps:xwd)

# Packages the arcade tests use when present: MAME runs our 6502 test program, cc65
# assembles it, 7-Zip packs it as a 7z set. Installed with the others when root; without
# them those tests skip.
ARCADE_DEPS=(mame:/usr/games/mame cc65:ca65 7zip:7zz)

have() { case "$1" in /*) [ -e "$1" ] ;; *) command -v "$1" >/dev/null 2>&1 ;; esac; }

# The packages of NAME:CHECK pairs whose check fails, one per line.
missing_packages() {
  local pair
  for pair in "$@"; do have "${pair#*:}" || echo "${pair%%:*}"; done
}

can_install() { [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; }

# Installs missing packages with apt-get when root, else names what to install and ends.
# With --optional, what cannot be installed is only named.
ensure_packages() {
  local optional=0
  [ "${1:-}" = --optional ] && { optional=1; shift; }
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if can_install; then
    step "installing ${missing[*]}"
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  elif [ $optional -eq 1 ]; then
    step "without ${missing[*]} the arcade tests skip themselves (sudo apt-get install ${missing[*]})"
  else
    echo "missing packages; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

ensure_build_deps() {
  ensure_packages "${BUILD_DEPS[@]}"
  ensure_packages --optional "${ARCADE_DEPS[@]}"
}

# Configures build folder DIR with the cmake arguments given when it has no build yet;
# CMake's output is shown only when it fails.
#   configure_once DIR [CMAKE_ARG...]
configure_once() {
  local dir=$1 output; shift
  [ -f "$dir/build.ninja" ] && return 0
  step "configuring $dir"
  output=$(cmake -S "$ROOT" -B "$dir" -G Ninja "$@" 2>&1) || { printf '%s\n' "$output" >&2; return 1; }
}

# True when the build in DIR has a target NAME (the viewer's is there only when CMake
# found SDL2).
has_target() { ninja -C "$1" -t targets all 2>/dev/null | grep "^$2:" >/dev/null; }

# Brings the named targets in DIR up to date; the build's output is shown only when it fails.
#   build_targets DIR TARGET...
build_targets() {
  local dir=$1 output; shift
  step "building $* in $dir"
  output=$(cmake --build "$dir" --target "$@" 2>&1) || { printf '%s\n' "$output" >&2; return 1; }
}

# Configures DIR afresh with the arguments given and builds everything in it. With
# WERROR=1 in the environment, compiler warnings fail the build.
configure_and_build() {
  local dir=$1; shift
  step "configuring $dir"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DASTRO_WERROR="$([ "${WERROR:-0}" = 1 ] && echo ON || echo OFF)" "$@" >/dev/null
  step "building $dir"
  cmake --build "$dir" -j "$(nproc)"
}

# Waits until the game server with process id PID listens on ADDRESS (UDP port PORT,
# default 1979), so that the bot's first key datagram, sent only once, finds it. The
# server shows it either way: it writes "waiting for the bot on ADDRESS:PORT" to its
# standard error (pass the file that goes to as ERRORS, or "" when it goes elsewhere),
# and its socket appears in /proc/net/udp among the process's open files. Fails with a
# message naming the address when the server exits first or has not started listening
# within LISTEN_TIMEOUT seconds (default 20).
#   wait_listening PID ADDRESS [ERRORS] [PORT]
wait_listening() {
  local pid=$1 address=$2 errors=${3:-} port=${4:-1979}
  local limit=${LISTEN_TIMEOUT:-20} socket="" o1 o2 o3 o4 inode started=$SECONDS
  if [[ $address =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    IFS=. read -r o1 o2 o3 o4 <<<"$address"
    # /proc/net/udp writes the local address as the 32-bit number in hex, port after it.
    socket=$(printf '%02X%02X%02X%02X:%04X' "$o4" "$o3" "$o2" "$o1" "$port")
  fi
  if [ -z "$errors" ] && { [ -z "$socket" ] || [ ! -r /proc/net/udp ]; }; then
    echo "$SCRIPT_NAME: cannot tell when the game server listens on $address:$port:" \
      "no error file to read, and no IPv4 socket to look for in /proc/net/udp" >&2
    return 1
  fi
  for (( ; ; )); do
    if [ -n "$errors" ] && grep -qF "waiting for the bot on $address:$port" "$errors" 2>/dev/null; then
      return 0
    fi
    if [ -n "$socket" ] && [ -r /proc/net/udp ]; then
      # The socket counts only when it is the server's own, not another's on that address.
      for inode in $(awk -v s="$socket" '$2 == s { print $10 }' /proc/net/udp); do
        find "/proc/$pid/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && return 0
      done
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$SCRIPT_NAME: the game server for $address:$port exited before it listened" >&2
      [ -n "$errors" ] && [ -s "$errors" ] && sed 's/^/  /' "$errors" >&2
      return 1
    fi
    if (( SECONDS - started > limit )); then
      echo "$SCRIPT_NAME: the game server did not listen on $address:$port within ${limit}s" >&2
      return 1
    fi
    sleep 0.02
  done
}
