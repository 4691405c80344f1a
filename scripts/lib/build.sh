# Sourced by the scripts: the build folder of the preset in use (the Makefile exports it; dev, or ci when CI is
# set) and the other builds, each configured from its preset.
VELARIN_BUILD_DIR=${VELARIN_BUILD_DIR:-build${CI:+-ci}}
export VELARIN_BUILD_DIR
VELARIN_WIN_PRESET=win${CI:+-ci}
VELARIN_WIN_BUILD_DIR=build-$VELARIN_WIN_PRESET

# The Windows cross-build; the arguments go to cmake --build (--target ..., or nothing for everything). One build
# of the folder at a time: `make test` starts one early in the background, and the Wine suite's waits for it.
build_windows() {
  mkdir -p "$VELARIN_WIN_BUILD_DIR"
  (
    flock 9
    cmake --preset "$VELARIN_WIN_PRESET" >/dev/null
    cmake --build "$VELARIN_WIN_BUILD_DIR" --parallel "${JOBS:-2}" "$@"
  ) 9>"$VELARIN_WIN_BUILD_DIR/.build-lock"
}

# The sanitizer build (clang): its test programs, or with the argument "fuzz" its fuzz targets.
build_sanitized() {
  cmake --preset asan >/dev/null
  cmake --build --preset "${1:-asan}" --parallel "${JOBS:-2}"
}
