# Shared by the scripts: dependency checks and the build.
step() { printf '==> %s\n' "$*"; }

# Packages the build needs, as Debian names them, with a command or file that shows each.
BUILD_DEPS=(cmake:cmake ninja-build:ninja g++:g++
            libgtest-dev:/usr/include/gtest/gtest.h
            libbenchmark-dev:/usr/include/benchmark/benchmark.h
            zlib1g-dev:/usr/include/zlib.h
            libsdl2-dev:/usr/include/SDL2/SDL.h
            libsdl2-image-dev:/usr/include/SDL2/SDL_image.h
            xvfb:Xvfb x11-apps:xwd)

# Packages the arcade tests use when present: MAME runs our 6502 test program, cc65
# assembles it. Installed with the others when root; without them those tests skip.
ARCADE_DEPS=(mame:/usr/games/mame cc65:ca65)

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
    echo "missing build dependencies; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

ensure_build_deps() {
  ensure_packages "${BUILD_DEPS[@]}"
  ensure_packages --optional "${ARCADE_DEPS[@]}"
}

configure_and_build() {
  local dir=$1; shift
  step "configuring $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  step "building $dir"
  cmake --build "$dir" -j "$(nproc)"
}
