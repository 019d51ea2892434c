#!/usr/bin/env bash
# Checks a Debian package of Zorvex Connect without installing it:
#
#   tests/package/check_deb.sh PACKAGE.deb VERSION
#
# - its fields: name, the project's version, Depends with dfu-util,
#   ca-certificates, Qt's translations and the Qt 6 libraries found by
#   dpkg-shlibdeps;
# - lintian: no error (warnings and infos are shown, not fatal);
# - unpacked into a throwaway root: the layout (links in bin/ and tools/,
#   udev rules, desktop entry, icons and the setup files' icons, AppStream
#   file, MIME file, manual pages, copyright);
# - desktop-file-validate and appstreamcli validate --no-net on those files;
# - the setup files' MIME type: xmllint, update-mime-database into a scratch
#   tree, and the desktop entry that opens the files;
# - the maintainer scripts with a recording stand-in for udevadm: nothing
#   without a running udev, a rules reload with one (even when udevadm
#   fails), and success either way;
# - the program started from the unpacked usr/bin/zorvex-connect on the
#   offscreen platform: it runs its supervision step, its own executable is
#   the real file in the program folder, it holds Qt's Brazilian Portuguese
#   translation (the system's, as the dependency gives it), and
#   tools/dfu-util beside it runs (the throwaway root gets usr/bin/dfu-util
#   as the dependency would give).
# Exit 77 when a checking tool is missing (scripts/install-deps has them).
set -euo pipefail
deb=$(realpath "$1")
version=$2
for tool in dpkg-deb lintian desktop-file-validate appstreamcli xmllint update-mime-database; do
    command -v "$tool" >/dev/null || { echo "check_deb: $tool is missing (scripts/install-deps)"; exit 77; }
done

work=$(mktemp -d)
app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check_deb: FAIL: $*" >&2; exit 1; }

# Fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zorvex-connect ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), expected $version"
depends=$(field Depends)
# Debian 13 renamed some libraries for the 64-bit time_t (libqt6core6t64,
# libcurl4t64); either name is the library.
for dep in dfu-util ca-certificates libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libcurl4; do
    grep -Eq "(^|, )$dep(t64)?( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
# Qt's own texts in Portuguese: a data package, which dpkg-shlibdeps can't find.
grep -Eq "(^|, )qt6-translations-l10n( |,|$)" <<<"$depends" || fail "Depends lacks qt6-translations-l10n: $depends"
echo "check_deb: $(field Package) $(field Version); Depends: $depends"

# Lintian: errors fail, everything else is reported.
lintian_out=$work/lintian.txt
lintian --display-info --fail-on error "$deb" >"$lintian_out" 2>&1 || { cat "$lintian_out"; fail "lintian reports errors"; }
grep -v 'running with root privileges' "$lintian_out" | sed 's/^/check_deb: lintian: /' || true

# The unpacked tree.
root=$work/root
dpkg-deb -x "$deb" "$root"
app_dir=$root/usr/lib/zorvex-connect
[ "$(readlink "$root/usr/bin/zorvex-connect")" = ../lib/zorvex-connect/zorvex-connect ] ||
    fail "usr/bin/zorvex-connect is not the link to the program folder"
[ -x "$app_dir/zorvex-connect" ] && [ ! -L "$app_dir/zorvex-connect" ] || fail "no program in $app_dir"
[ "$(readlink "$root/usr/bin/zorvex-connect-demo")" = ../lib/zorvex-connect/zorvex-connect-demo ] &&
    [ -x "$app_dir/zorvex-connect-demo" ] || fail "no demonstration program beside the program"
[ "$(readlink "$app_dir/tools/dfu-util")" = ../../../bin/dfu-util ] ||
    fail "tools/dfu-util is not the link to /usr/bin/dfu-util"
app_id=br.com.zorvexracing.ZorvexConnect
for file in usr/lib/udev/rules.d/60-zorvex-k7q4x.rules \
            usr/share/applications/$app_id.desktop \
            usr/share/metainfo/$app_id.metainfo.xml \
            usr/share/mime/packages/$app_id.xml \
            usr/share/man/man1/zorvex-connect.1.gz \
            usr/share/man/man1/zorvex-connect-demo.1.gz \
            usr/share/doc/zorvex-connect/copyright \
            usr/share/doc/zorvex-connect/changelog.gz; do
    [ -f "$root/$file" ] || fail "missing $file"
done
for size in 16 22 24 32 48 64 128 256; do
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" ] || fail "no ${size}x${size} icon"
    [ -f "$root/usr/share/icons/hicolor/${size}x${size}/mimetypes/application-x-zorvex-setup.png" ] ||
        fail "no ${size}x${size} icon for setup files"
done
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "files outside /usr: $outside"
if grep -v '^#' "$root/usr/lib/udev/rules.d/60-zorvex-k7q4x.rules" | grep -q 'MODE'; then
    fail "the udev rules set a MODE"
fi

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"

# The setup files' MIME type: well-formed, taken without a complaint into a
# scratch database (update-mime-database exits 0 whatever it meets), named in
# Portuguese, and opened by the desktop entry with the file.
mime=$root/usr/share/mime/packages/$app_id.xml
xmllint --noout "$mime" || fail "xmllint: $mime"
mkdir -p "$work/mime/packages"
cp "$mime" "$work/mime/packages/"
update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log"; fail "update-mime-database failed"; }
if grep -Eiq 'error|fail|warn' "$work/mime.log"; then cat "$work/mime.log"; fail "update-mime-database: $mime"; fi
grep -qx '50:application/x-zorvex-setup:\*\.zvcf' "$work/mime/globs2" || fail "*.zvcf is not application/x-zorvex-setup"
grep -q '<comment xml:lang="pt_BR">Configuração do Zorvex Connect</comment>' \
    "$work/mime/application/x-zorvex-setup.xml" || fail "the MIME type has no Portuguese name"
grep -qx 'application/x-zorvex-setup:application-x-zorvex-setup' "$work/mime/icons" ||
    fail "the MIME type does not name its icon"
desktop=$root/usr/share/applications/$app_id.desktop
grep -qx 'MimeType=application/x-zorvex-setup;' "$desktop" || fail "the desktop entry does not open setup files"
grep -qx 'Exec=zorvex-connect %f' "$desktop" || fail "the desktop entry does not hand the file over"

# Maintainer scripts. Whether udev runs is read from its control socket;
# copies of the scripts look for it in a scratch folder instead.
dpkg-deb -e "$deb" "$work/control"
mkdir "$work/stub" "$work/udev"
calls=$work/udevadm.calls
printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$calls" >"$work/stub/udevadm"
chmod 755 "$work/stub/udevadm"
for script in postinst postrm; do
    sed "s#/run/udev/control#$work/udev/control#g" "$work/control/$script" >"$work/$script"
done
run_scripts() {
    : >"$calls"
    PATH="$work/stub:$PATH" sh "$work/postinst" configure || fail "postinst failed ($1)"
    PATH="$work/stub:$PATH" sh "$work/postrm" remove || fail "postrm failed ($1)"
}
run_scripts "no udev"
[ ! -s "$calls" ] || fail "udevadm called without udev running: $(cat "$calls")"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/udev/control"
run_scripts "udev running"
[ "$(grep -c '^control --reload-rules$' "$calls")" = 2 ] || fail "no rules reload: $(cat "$calls")"
grep -q '^trigger --action=change --subsystem-match=usb --attr-match=idVendor=0483$' "$calls" ||
    fail "no trigger for the plugged-in gauge: $(cat "$calls")"

# The program from its installed path. The throwaway root lacks the
# dependency, so it gets the system's dfu-util where Debian puts it.
dfu_util=$(command -v dfu-util) || fail "dfu-util is not installed here"
mkdir -p "$root/usr/bin"
ln -s "$dfu_util" "$root/usr/bin/dfu-util"
"$app_dir/tools/dfu-util" --version >"$work/dfu.txt" 2>&1 || true
grep -q '^dfu-util ' "$work/dfu.txt" || { cat "$work/dfu.txt"; fail "tools/dfu-util does not run"; }

QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' "$root/usr/bin/zorvex-connect" >"$work/app.txt" 2>&1 &
app_pid=$!
for _ in $(seq 300); do
    grep -Eq '^(Procurando Zorvex\.\.\.|Encontrado em )' "$work/app.txt" && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.txt"; fail "the program ended"; }
    sleep 0.1
done
grep -Eq '^(Procurando Zorvex\.\.\.|Encontrado em )' "$work/app.txt" || { cat "$work/app.txt"; fail "no supervision step"; }
# The folder the program finds its own files in is that of its executable.
exe=$(readlink "/proc/$app_pid/exe")
[ "$exe" = "$(realpath "$app_dir/zorvex-connect")" ] || fail "the program runs as $exe"
[ -x "$(dirname "$exe")/tools/dfu-util" ] || fail "no tools/dfu-util beside $exe"
grep -q '/qtbase_pt_BR\.qm$' "/proc/$app_pid/maps" || fail "Qt's Brazilian Portuguese translation is not loaded"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "check_deb: started from usr/bin/zorvex-connect as $(basename "$(dirname "$exe")")/$(basename "$exe"); $(head -n 1 "$work/dfu.txt") at tools/dfu-util"
echo "check_deb: OK"
