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

# Packages the build needs, as Debian names them, with a command or file that shows each.
BUILD_DEPS=(cmake:cmake ninja-build:ninja g++:g++
            libgtest-dev:/usr/include/gtest/gtest.h
            libbenchmark-dev:/usr/include/benchmark/benchmark.h
            zlib1g-dev:/usr/include/zlib.h
            libsdl2-dev:/usr/include/SDL2/SDL.h
            libsdl2-image-dev:/usr/include/SDL2/SDL_image.h
            xvfb:Xvfb x11-apps:xwd)

have() { case "$1" in /*) [ -e "$1" ] ;; *) command -v "$1" >/dev/null 2>&1 ;; esac; }

# Installs missing packages with apt-get when root, else names what to install.
ensure_packages() {
  local missing=() pair
  for pair in "$@"; do have "${pair#*:}" || missing+=("${pair%%:*}"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    step "installing ${missing[*]}"
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing build dependencies; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

ensure_build_deps() { ensure_packages "${BUILD_DEPS[@]}"; }

configure_and_build() {
  local dir=$1; shift
  step "configuring $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  step "building $dir"
  cmake --build "$dir" -j "$(nproc)"
}
