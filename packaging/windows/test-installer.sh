#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh private prefix:
#
#   test-installer.sh WINE-RUN SETUP STAGE SAMPLES WORK x86|x64
#
# WINE-RUN is cmake/wine-run, SETUP the installer, STAGE the folder of the files it should install
# (the portable zip's), SAMPLES the project's samples/ folder, WORK a scratch folder (emptied).
#  1. SETUP /S installs silently: every file of STAGE lands byte for byte in Program Files\tovra
#     (Program Files (x86)\tovra for x86), beside uninstall.exe; the Start menu folder has its
#     three entries; the uninstall key names the uninstaller.
#  2. The installed tovra-cli.exe runs the sample job: sample.lzh to QX3 (every member but ket5,
#     which converts to QX2 only), that archive back to QX2, and the members that come back equal
#     the samples.
#  3. uninstall.exe /S removes everything: the prefix's C: drive holds the same files and folders
#     as before the installation (the temporary folders aside), and the uninstall key is gone.
#     NSIS uninstallers copy themselves into %TEMP% and start the copy: the test waits for every
#     process of the prefix to end (wineserver -w).
set -euo pipefail
if [ $# -ne 6 ]; then
  echo "usage: test-installer.sh WINE-RUN SETUP STAGE SAMPLES WORK x86|x64" >&2
  exit 2
fi
wine_run=$1
setup=$2
stage=$3
samples=$4
work=$5
arch=$6

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
export WINEPREFIX=$prefix
wineserver=$(command -v wineserver || command -v wineserver-stable)
run() { "$wine_run" "$prefix" "$@"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if [ "$arch" = x64 ]; then
  programs="Program Files"
  view=/reg:64
else
  programs="Program Files (x86)"
  view=/reg:32
fi
instdir=$prefix/drive_c/$programs/tovra
wininstdir="C:\\$programs\\tovra"
menu=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/tovra
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tovra'

# Files and folders of C:, without the temporary folders (Wine's and the installer's own use).
snapshot() {
  (cd "$prefix/drive_c" && find . \( -ipath './users/*/temp' -o -ipath './windows/temp' \) -prune \
    -o -print | LC_ALL=C sort)
}

run cmd /c exit 0 >/dev/null
"$wineserver" -w
snapshot >"$work/before.txt"
if run reg query "$key" $view >/dev/null 2>&1; then
  fail "the uninstall key exists before the installation"
fi

echo "== install: $(basename "$setup") /S"
run "Z:$setup" /S || fail "the installer ended with status $?"
"$wineserver" -w
(cd "$stage" && find . -type f | LC_ALL=C sort) >"$work/staged.txt"
while IFS= read -r f; do
  cmp -s "$stage/$f" "$instdir/$f" || fail "$instdir/$f is missing or differs from the staged file"
done <"$work/staged.txt"
[ -f "$instdir/uninstall.exe" ] || fail "no uninstall.exe in $instdir"
extra=$(cd "$instdir" && find . -type f ! -name uninstall.exe | LC_ALL=C sort | comm -13 "$work/staged.txt" -)
[ -z "$extra" ] || fail "installed beyond the staged files: $extra"
for link in "QX3データコンバータ.lnk" "README (tovra).lnk" "アンインストール (Uninstall).lnk"; do
  [ -f "$menu/$link" ] || fail "no Start menu entry $link"
done
uninstall_string=$(run reg query "$key" /v UninstallString $view 2>/dev/null | tr -d '\r' |
  sed -n 's/.*REG_SZ[[:space:]]*//p')
[ "$uninstall_string" = "\"$wininstdir\\uninstall.exe\"" ] ||
  fail "UninstallString is '$uninstall_string'"

echo "== the installed tovra-cli.exe: the sample job"
mkdir -p "$work/out" "$work/back" "$work/check"
cli="$wininstdir\\tovra-cli.exe"
status=0
run "$cli" run -o "Z:$work/out" "Z:$samples/sample.lzh" >"$work/to-qx3.txt" 2>&1 || status=$?
# ket5 converts to QX2 only: that member is reported and the run says so with status 1.
[ "$status" -le 1 ] || fail "tovra-cli run ended with status $status: $(cat "$work/to-qx3.txt")"
[ -f "$work/out/qcv2_sample.lzh" ] || fail "no qcv2_sample.lzh: $(cat "$work/to-qx3.txt")"
run "$cli" run -o "Z:$work/back" "Z:$work/out/qcv2_sample.lzh" >"$work/to-qx2.txt" 2>&1 ||
  fail "tovra-cli run back to QX2 failed: $(cat "$work/to-qx2.txt")"
run "$cli" extract "Z:$work/back/qcv2_qcv2_sample.lzh" "Z:$work/check" >/dev/null ||
  fail "tovra-cli extract failed"
members=0
for member in "$work/check"/*; do
  name=$(basename "$member")
  cmp -s "$member" "$samples/$name" || fail "$name came back different from samples/$name"
  members=$((members + 1))
done
[ "$members" -eq 14 ] || fail "$members members came back, not the 14 that convert both ways"

echo "== uninstall: uninstall.exe /S"
run "$wininstdir\\uninstall.exe" /S || fail "the uninstaller ended with status $?"
# The uninstaller's copy in %TEMP% does the work after the first process has ended.
"$wineserver" -w
snapshot >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/left.txt"; then
  fail "the uninstaller left or removed files and folders: $(cat "$work/left.txt")"
fi
if run reg query "$key" $view >/dev/null 2>&1; then
  fail "the uninstall key is still there"
fi
echo "ok: installed, ran the sample job ($members members back and equal), uninstalled"
