# Sourced by the scripts: the build folder of the preset in use (the Makefile exports it; dev, or ci when CI is
# set) and the other builds, each configured from its preset.
VELARIN_BUILD_DIR=${VELARIN_BUILD_DIR:-build${CI:+-ci}}
export VELARIN_BUILD_DIR
VELARIN_WIN_PRESET=win${CI:+-ci}
VELARIN_WIN_BUILD_DIR=build-$VELARIN_WIN_PRESET

# One build of a folder at a time: `make test` starts the builds of the later suites early, in the background, and
# each suite's own build waits for that one. The folder, then the command.
locked_build() {
  mkdir -p "$1"
  (
    flock 9
    "${@:2}"
  ) 9>"$1/.build-lock"
}

# The Windows cross-build; the arguments go to cmake --build (--target ..., or nothing for everything).
build_windows() {
  locked_build "$VELARIN_WIN_BUILD_DIR" configure_and_build "$VELARIN_WIN_PRESET" "$VELARIN_WIN_BUILD_DIR" "$@"
}

# The sanitizer build (clang): its test programs, or with the argument "fuzz" its fuzz targets.
build_sanitized() { locked_build build-asan configure_and_build asan --preset "${1:-asan}"; }

configure_and_build() { # configure preset, then what cmake --build is given
  cmake --preset "$1" >/dev/null
  cmake --build "${@:2}" --parallel "${JOBS:-2}"
}
