#!/usr/bin/env bash
# ctest's package check: packs the finished build tree with CPack into a
# throwaway folder (no build step, nothing written into the build tree) and
# checks the .deb (check_deb.sh). scripts/package makes the release package.
#
#   tests/package/package_test.sh BUILD_DIR VERSION
set -euo pipefail
build_dir=$(realpath "$1")
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "package_test: $tool is missing (scripts/install-deps)"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; echo "package_test: cpack failed"; exit 1; }
deb=$(ls "$out"/*.deb)
exec bash "$(dirname "$0")/check_deb.sh" "$deb" "$version"
