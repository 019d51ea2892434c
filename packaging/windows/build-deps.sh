#!/usr/bin/env bash
# Cross-builds, from Debian 12's own source packages, everything the Windows
# build of Zorvex Connect links or ships: Qt (qtbase, qtserialport), libcurl on
# Schannel, libusb-1.0 and dfu-util; and puts nlohmann-json's headers beside
# them. The result is a prefix in a cache outside the checkout, keyed on the
# source versions, the compiler and this recipe:
#
#   packaging/windows/build-deps.sh          builds what is missing, prints the prefix
#   packaging/windows/build-deps.sh --key    prints the key only
#
# ZORVEX_WINDOWS_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/zorvex-connect-windows)
# holds one folder per key; a finished one holds `complete`. Sources come
# through a private deb-src list (apt-get source), never the system's own
# sources. ZORVEX_QT_JOBS (default 6) is Qt's parallel jobs, ZORVEX_JOBS
# (default 4) the others'.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32
cache_root=${ZORVEX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvex-connect-windows}
jobs=${ZORVEX_JOBS:-4}
qt_jobs=${ZORVEX_QT_JOBS:-6}

say() { echo "build-deps: $*" >&2; }

# The Debian source version behind a binary package: the installed one for
# the host Qt tools (the cross Qt must be the very same version), the
# archive's candidate for the others.
installed_source_version() {
  dpkg-query -W -f='${source:Version}' "$1"
}
candidate_source_version() {
  local candidate source_field
  candidate=$(apt-cache policy "$1" | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ] || {
    say "no candidate version of $1 (run apt-get update)"
    exit 1
  }
  source_field=$(apt-cache show "$1=$candidate" | sed -n '0,/^Source:/s/^Source: //p')
  if [[ $source_field == *"("*")"* ]]; then
    source_field=${source_field#*(}
    echo "${source_field%)}"
  else
    # Same as the binary's version, less a binary-only upload's +bN.
    echo "${candidate%+b[0-9]*}"
  fi
}

declare -A version
version[qt6-base]=$(installed_source_version qt6-base-dev-tools)
version[qt6-serialport]=$(installed_source_version qt6-serialport-dev)
version[curl]=$(candidate_source_version libcurl4)
version[libusb-1.0]=$(candidate_source_version libusb-1.0-0)
version[dfu-util]=$(candidate_source_version dfu-util)
sources=(qt6-base qt6-serialport curl libusb-1.0 dfu-util)

manifest() {
  for s in "${sources[@]}"; do echo "source $s ${version[$s]}"; done
  echo "compiler $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
  echo "mingw-w64 $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"
  echo "zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
  echo "nlohmann-json $(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
  echo "recipe $(cat "$0" "$toolchain" | sha256sum | cut -c1-16)"
}
key="qt${version[qt6-base]%%+*}-$(manifest | sha256sum | cut -c1-16)"
if [ "${1:-}" = --key ]; then
  echo "$key"
  exit 0
fi

dir=$cache_root/$key
prefix=$dir/prefix
if [ -f "$dir/complete" ]; then
  say "cached: $dir"
  echo "$prefix"
  exit 0
fi

mkdir -p "$dir/stamps" "$dir/src" "$prefix"
manifest > "$dir/manifest"
work=$dir/work
mkdir -p "$work"
stamp() { [ -f "$dir/stamps/$1" ]; }
done_stamp() { touch "$dir/stamps/$1"; }

# Sources: a private deb-src list of Debian 12's archive, its lists in the
# cache, so the system's sources and lists stay untouched.
apt_dir=$dir/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=-
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root -q)
if ! stamp sources; then
  say "fetching the Debian sources: $(for s in "${sources[@]}"; do printf '%s=%s ' "$s" "${version[$s]}"; done)"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  cat > "$apt_dir/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
  apt-get "${apt_opts[@]}" update >&2
  pins=()
  for s in "${sources[@]}"; do pins+=("$s=${version[$s]}"); done
  (cd "$dir/src" && apt-get "${apt_opts[@]}" source --download-only "${pins[@]}" >&2)
  done_stamp sources
fi

# unpack SOURCE FOLDER: the source package with Debian's patches applied.
# Its licence texts (Debian's copyright file, the upstream COPYING or
# LICENSES) are kept in share/licenses/SOURCE of the prefix, to ship along.
unpack() {
  local dsc licenses=$prefix/share/licenses/$1
  dsc=$(ls "$dir/src/$1"_*.dsc)
  rm -rf "${work:?}/$2" "$licenses"
  dpkg-source --no-check -x "$dsc" "$work/$2" > /dev/null
  mkdir -p "$licenses"
  cp "$work/$2/debian/copyright" "$licenses/copyright"
  for f in "$work/$2"/COPYING* "$work/$2"/LICENSES/*; do
    [ -f "$f" ] && cp "$f" "$licenses/"
  done
  return 0
}

cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)
qt_host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
autotools_cross=(--host=$triplet --prefix="$prefix" CC=$triplet-gcc-posix
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=)

# failed LOG: the end of a failed step's log, and the end of the run.
failed() {
  tail -40 "$1" >&2
  exit 1
}

# cmake_install FOLDER JOBS [CMAKE_ARGUMENTS...]: the unpacked source in
# FOLDER configured for Windows, built and installed into the prefix (its
# output in FOLDER.log), then removed.
cmake_install() {
  local folder=$1 jobs=$2
  shift 2
  { cmake -S "$work/$folder" -B "$work/$folder-build" "${cmake_cross[@]}" "$@" &&
    cmake --build "$work/$folder-build" --parallel "$jobs" &&
    cmake --install "$work/$folder-build"; } > "$work/$folder.log" 2>&1 ||
    failed "$work/$folder.log"
  rm -rf "${work:?}/$folder" "$work/$folder-build"
}

# configure_install FOLDER [CONFIGURE_ARGUMENTS...]: the same for a source
# with an Autotools configure script.
configure_install() {
  local folder=$1
  shift
  (cd "$work/$folder" && ./configure "${autotools_cross[@]}" "$@" && make -j"$jobs" &&
    make install) > "$work/$folder.log" 2>&1 || failed "$work/$folder.log"
  rm -rf "${work:?}/$folder"
}

# Qt: what the program and its tests use (Core, Gui, Widgets, Test, Serial
# Port) and the Windows platform plugin, built with Debian's Qt 6 host tools
# (moc, rcc, uic). No networking, SQL, D-Bus or Vulkan. (The Windows platform
# plugin of Qt 6.4 doesn't build without OpenGL; it loads opengl32.dll only
# when a window asks for it.) The +dfsg tarball has no wintab headers, hence
# no tablet events.
if ! stamp qtbase; then
  say "Qt base ${version[qt6-base]} (a few minutes)"
  unpack qt6-base qtbase
  cmake_install qtbase "$qt_jobs" "${qt_host[@]}" \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_system_zlib=OFF
  done_stamp qtbase
fi

if ! stamp qtserialport; then
  say "Qt Serial Port ${version[qt6-serialport]}"
  unpack qt6-serialport qtserialport
  cmake_install qtserialport "$jobs" "${qt_host[@]}" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  done_stamp qtserialport
fi

# libcurl: HTTP and HTTPS only, TLS by Schannel (Windows' own, with Windows'
# certificate store), zlib from mingw-w64's libz.
if ! stamp curl; then
  say "libcurl ${version[curl]} on Schannel"
  unpack curl curl
  cmake_install curl "$jobs" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=ON \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF
  done_stamp curl
fi

# libusb-1.0 as a DLL, and dfu-util on it: both go into the program's tools\.
if ! stamp libusb; then
  say "libusb-1.0 ${version[libusb-1.0]}"
  unpack libusb-1.0 libusb
  configure_install libusb --disable-static --disable-udev
  done_stamp libusb
fi
if ! stamp dfu-util; then
  say "dfu-util ${version[dfu-util]}"
  unpack dfu-util dfu-util
  configure_install dfu-util
  done_stamp dfu-util
fi

# nlohmann-json: header only, the host package's headers and CMake files.
if ! stamp nlohmann-json; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  done_stamp nlohmann-json
fi

# The source packages stay beside the prefix (src/): the source offer of what
# is shipped (the LGPL of Qt and libusb, the GPL of dfu-util) names exactly
# these, and the installer's build keeps their .dsc files.
mkdir -p "$prefix/share/sources"
cp "$dir/src"/*.dsc "$prefix/share/sources/"
rm -rf "$work" "$apt_dir"
touch "$dir/complete"
say "built: $dir"
echo "$prefix"
