#!/usr/bin/env bash
# make release: builds an updater build of Velarin into build-release/ and the signed release files into
# build-release/release/: the Linux archive (the installed tree), with VELARIN_RELEASE_WINDOWS=1 also the Windows
# installer (from build-release-win/), and latest.json, the manifest the endpoint serves.
#   VELARIN_RELEASE_KEY_FILE   the secret key file (scripts/make-release-key.sh makes one; keep it out of the repo)
#   VELARIN_RELEASE_URL        the https address the release files are served under; the manifest's endpoint is
#                              $VELARIN_RELEASE_URL/latest.json
#   VELARIN_RELEASE_NOTES      the release notes (optional)
#   VELARIN_RELEASE_BUILD_DIR  another folder than build-release/ (the update tests make their release there)
#   VELARIN_RELEASE_VERSION    another version than the project's, Linux only (the update test makes a newer
#                              release of the same code)
#   VELARIN_RELEASE_BUILD_TYPE another CMake build type than Release, Linux only (the update test builds with the
#                              tests' own, so its objects come from the compiler cache)
set -euo pipefail
cd "$(dirname "$0")/.."
: "${VELARIN_RELEASE_KEY_FILE:?must name the secret key file (scripts/make-release-key.sh makes one)}"
: "${VELARIN_RELEASE_URL:?must be the https address the release files are served under}"
case "$VELARIN_RELEASE_URL" in
  https://?*) ;;
  *) echo "VELARIN_RELEASE_URL must be an https address" >&2; exit 1 ;;
esac
base=${VELARIN_RELEASE_URL%/}
export VELARIN_RELEASE_KEY_FILE

. scripts/lib/build.sh
build=$VELARIN_BUILD_DIR
cmake --build "$build" --target velarin-release >/dev/null
tool="$PWD/$build/velarin-release"
version=${VELARIN_RELEASE_VERSION:-$(sed -n 's/^project(velarin VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)}
for linux_only in VELARIN_RELEASE_VERSION VELARIN_RELEASE_BUILD_TYPE; do
  if [ -n "${!linux_only:-}" ] && [ "${VELARIN_RELEASE_WINDOWS:-}" = 1 ]; then
    echo "$linux_only is for Linux releases only" >&2
    exit 1
  fi
done
pubkey=$("$tool" pubkey)

release_build=${VELARIN_RELEASE_BUILD_DIR:-build-release}

# The updater section every build of this release carries: our public key and the endpoint.
mkdir -p "$release_build"
section="$PWD/$release_build/updater-section.json"
printf '{"pubkey": "%s", "endpoints": ["%s/latest.json"]}\n' "$pubkey" "$base" >"$section"

werror=$([ -n "${CI:-}" ] && echo ON || echo OFF)
cmake --preset release -B "$release_build" -DVELARIN_UPDATER_SECTION="$section" -DVELARIN_WERROR="$werror" \
  -DVELARIN_VERSION="${VELARIN_RELEASE_VERSION:-}" -DCMAKE_BUILD_TYPE="${VELARIN_RELEASE_BUILD_TYPE:-Release}" \
  >/dev/null
cmake --build "$release_build" --parallel "${JOBS:-2}" --target velarin-product

out=$release_build/release
rm -rf "$out"
mkdir -p "$out/tree"
cp "$release_build/velarin" "$out/tree/"
cp -r "$release_build/desktop-service" "$out/tree/"
linux_archive="velarin-$version-linux-x86_64.tar.gz"
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$out/tree" -czf "$out/$linux_archive" .
rm -rf "$out/tree"
artifacts=("linux-x86_64" "$linux_archive")

if [ "${VELARIN_RELEASE_WINDOWS:-}" = 1 ]; then
  cmake --preset release-win -B "$release_build-win" -DVELARIN_UPDATER_SECTION="$section" >/dev/null
  cmake --build "$release_build-win" --target velarin_installer --parallel "${JOBS:-2}"
  cp "$release_build-win/velarin-setup-$version.exe" "$out/"
  artifacts+=("windows-x86_64" "velarin-setup-$version.exe")
fi

# each file's manifest entry: its address and its signed release statement (version, platform, size, SHA-256)
entries=()
for ((i = 0; i < ${#artifacts[@]}; i += 2)); do
  platform=${artifacts[i]}
  file=${artifacts[i + 1]}
  entries+=("$platform" "$("$tool" entry "$version" "$platform" "$out/$file" "$base/$file")")
done
python3 - "$version" "${VELARIN_RELEASE_NOTES:-}" "${entries[@]}" >"$out/latest.json" <<'PY'
import datetime, json, sys
version, notes, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
platforms = {rest[i]: json.loads(rest[i + 1]) for i in range(0, len(rest), 2)}
published = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
print(json.dumps({"version": version, "pub_date": published, "notes": notes, "platforms": platforms}, indent=2,
                 ensure_ascii=False))
PY
echo "release $version in $out/ (serve its files under $base/):"
ls -l "$out"
