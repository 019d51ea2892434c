#!/usr/bin/env bash
# Walks the imports of every .exe and .dll in a Windows program folder and
# fails when one names a DLL that is neither Windows' own nor in the folder
# that Windows loads it from: the program folder for the programs, their
# libraries and Qt's plugins (loaded into the program), tools\ for
# tools\dfu-util.exe.
#   check-dlls.sh PROGRAM_FOLDER
set -euo pipefail
root=$1
objdump=x86_64-w64-mingw32-objdump

# The DLLs of Windows itself that the shipped files import (Windows 10 and
# later have them all); api-ms-win-* sets are Windows' too.
system_dlls=" advapi32.dll authz.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d3d11.dll
 d3d12.dll d3d9.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll
 mpr.dll msvcrt.dll netapi32.dll normaliz.dll ntdll.dll ole32.dll oleaut32.dll opengl32.dll
 secur32.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll
 version.dll winmm.dll winspool.drv wldap32.dll ws2_32.dll wtsapi32.dll cfgmgr32.dll d2d1.dll
 dcomp.dll "

system_dlls=" $(echo $system_dlls) "
lower() { tr '[:upper:]' '[:lower:]'; }
declare -A present_root present_tools
while IFS= read -r f; do present_root[$(basename "$f" | lower)]=1; done \
  < <(find "$root" -maxdepth 1 -iname '*.dll')
while IFS= read -r f; do present_tools[$(basename "$f" | lower)]=1; done \
  < <(find "$root/tools" -maxdepth 1 -iname '*.dll' 2>/dev/null)

missing=0
checked=0
while IFS= read -r file; do
  checked=$((checked + 1))
  relative=${file#"$root"/}
  while IFS= read -r dll; do
    name=$(echo "$dll" | lower)
    [[ $system_dlls == *" $name "* || $name == api-ms-win-* || $name == ext-ms-* ]] && continue
    if [[ $relative == tools/* ]]; then
      [ -n "${present_tools[$name]:-}" ] && continue
    else
      [ -n "${present_root[$name]:-}" ] && continue
    fi
    echo "check-dlls: $relative imports $dll, which is not shipped" >&2
    missing=$((missing + 1))
  done < <($objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$root" -type f \( -iname '*.exe' -o -iname '*.dll' \) ! -iname 'uninstall.exe')

if [ "$checked" -eq 0 ]; then
  echo "check-dlls: no executable in $root" >&2
  exit 1
fi
if [ "$missing" -ne 0 ]; then
  exit 1
fi
echo "check-dlls: $checked files, every import shipped or Windows' own"
