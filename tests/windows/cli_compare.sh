#!/usr/bin/env bash
# The same tovra-cli sequence on the build machine and as a Windows program under Wine; the exit
# codes, what the commands print and the files they write must agree byte for byte. Where Windows
# must differ (names it cannot hold, Shift-JIS names shown as Unicode) the difference is checked
# exactly.
#
#   cli_compare.sh HOST_CLI MAKE_ARCHIVE SAMPLES WORK EMULATOR... WINDOWS_CLI
set -uo pipefail
host_cli=$1 make_archive=$2 samples=$3 work=$4
shift 4
windows_cli=("$@")

rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Inputs, made once and copied to both sides.
mkdir -p "$work/input"
cp "$samples/sample.lzh" "$work/input/"
# Level 0: DOS paths that climb out of the folder; only the names are used.
"$make_archive" "$work/input/traversal.lzh" 0 '..\x5c..\x5cescaped.txt' 'escaped' \
  '../up.txt' 'up' 'sub\x5cvyn_uma.qx2' 'in a folder' || exit 1
# Level 2: names Windows cannot hold, beside one it can.
"$make_archive" "$work/input/reserved.lzh" 2 'CON' 'con' 'nul.txt' 'nul' 'com1.qx2' 'com1' \
  'a:b' 'stream' 'trail.' 'dot' '..\x5cescaped.txt' 'escaped' 'ok.txt' 'ok' || exit 1
# Shift-JIS: the second byte of "ソ" is 0x5C.
"$make_archive" "$work/input/sjis.lzh" 0 '\x83\x5c.txt' 'so' || exit 1
# Japanese names on the command line and in the archive. Wine passes the arguments as Unicode in a
# UTF-8 locale; the library opens its paths in the system code page, which is 932 only in a
# Japanese one (ja_JP.UTF-8, made by scripts/setup); without it these steps are left out.
japanese=0
if locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  japanese=1
  cp "$samples/sample.lzh" "$work/input/サンプル.lzh"
  printf 'Japanese name\r\n' >"$work/input/ソ日本語.txt"
fi

# The sequence; every step's exit code and output go into steps.txt.
sequence() {
  local side=$1 jp_env=$2
  shift 2
  local cli=("$@")
  local dir="$work/$side"
  mkdir -p "$dir"
  cp "$work/input/"* "$dir/"
  (
    cd "$dir" || exit 1
    mkdir -p out back ex conv trav res sjis
    step() {
      local name=$1
      shift
      "${cli[@]}" "$@" >"$name.out" 2>"$name.err"
      echo "$name $?" >>steps.txt
    }
    step run run -j 2 -o out sample.lzh
    step runback run -j 2 -o back out/qcv2_sample.lzh
    step runnopack run -j 2 --no-pack -o conv sample.lzh
    step list list sample.lzh
    step extract extract sample.lzh ex
    step convert convert ex/vyn_uma.qx2 conv/vyn_uma.qx3
    step convertback convert conv/vyn_uma.qx3 conv/vyn_uma.qx2
    step packnew pack new.lzh ex/vyn_kis.qx2 ex/vyn_uma.qx2
    step packexisting pack new.lzh ex/vyn_syu.qx2 ex/vyn_uma.qx2
    step listnew list new.lzh
    step traversal extract traversal.lzh trav
    step reserved extract reserved.lzh res
    step sjis extract sjis.lzh sjis
    if [ "$japanese" = 1 ]; then
      mkdir -p 出力/戻
      local jp=(env "$jp_env" "${cli[@]}")
      cli=("${jp[@]}")
      step jprun run -j 2 -o 出力 サンプル.lzh
      step jprunback run -j 2 -o 出力/戻 出力/qcv2_サンプル.lzh
      step jppack pack 日本.lzh ソ日本語.txt
      step jplist list 日本.lzh
      step jpextract extract 日本.lzh 日本展開
    fi
  )
}

sequence linux LC_ALL=C.UTF-8 "$host_cli"
sequence windows LC_ALL=ja_JP.UTF-8 "${windows_cli[@]}"

# Exit codes, and the outputs that name no platform-specific thing.
same_steps=(run runback runnopack list extract convert convertback packnew packexisting listnew
  traversal)
for name in "${same_steps[@]}"; do
  for stream in out err; do
    cmp -s "$work/linux/$name.$stream" "$work/windows/$name.$stream" ||
      fail "$name: std$stream differs: $(diff "$work/linux/$name.$stream" "$work/windows/$name.$stream" | head -5)"
  done
done
grep -v '^reserved \|^sjis ' "$work/linux/steps.txt" >"$work/linux.codes"
grep -v '^reserved \|^sjis ' "$work/windows/steps.txt" >"$work/windows.codes"
cmp -s "$work/linux.codes" "$work/windows.codes" ||
  fail "exit codes differ: $(diff "$work/linux.codes" "$work/windows.codes" | tr '\n' ' ')"

# The files written, byte for byte. The archives that run packs hold files made during the run,
# whose times differ: those are compared by their members, extracted on the build machine.
for archive in out/qcv2_sample.lzh back/qcv2_qcv2_sample.lzh; do
  for side in linux windows; do
    [ -f "$work/$side/$archive" ] || fail "$side: $archive is missing"
    mkdir -p "$work/$side/members/$archive"
    "$host_cli" extract "$work/$side/$archive" "$work/$side/members/$archive" >/dev/null
    "$host_cli" list "$work/$side/$archive" >"$work/$side/members/$archive.list"
  done
done
diff -r "$work/linux/members" "$work/windows/members" >/dev/null ||
  fail "the members of the run's archives differ: $(diff -rq "$work/linux/members" "$work/windows/members" | head -5)"
for folder in ex conv trav; do
  diff -r "$work/linux/$folder" "$work/windows/$folder" >/dev/null ||
    fail "$folder differs: $(diff -rq "$work/linux/$folder" "$work/windows/$folder" | head -5)"
done
cmp -s "$work/linux/new.lzh" "$work/windows/new.lzh" || fail "new.lzh differs"
[ -z "$(ls -A "$work/windows/trav" | grep -v '^escaped.txt$\|^up.txt$\|^vyn_uma.qx2$')" ] ||
  fail "traversal: unexpected files: $(ls -A "$work/windows/trav")"
[ ! -e "$work/escaped.txt" ] && [ ! -e "$work/windows/escaped.txt" ] && [ ! -e "$work/up.txt" ] ||
  fail "traversal: a member escaped the folder"

# Reserved names: the build machine takes them all; Windows only ok.txt, and says why.
grep -qx 'reserved 0' "$work/linux/steps.txt" || fail "reserved: the build machine refused a name"
grep -qx 'reserved 1' "$work/windows/steps.txt" || fail "reserved: Windows did not report the refused names"
[ "$(ls -A "$work/windows/res")" = "ok.txt" ] || fail "reserved: Windows wrote $(ls -A "$work/windows/res" | tr '\n' ' ')"
cmp -s "$work/linux/res/ok.txt" "$work/windows/res/ok.txt" || fail "reserved: ok.txt differs"
[ ! -e "$work/windows/escaped.txt" ] || fail "reserved: ..\\escaped.txt escaped the folder"
for name in CON nul.txt com1.qx2 a:b trail. '..\escaped.txt'; do
  grep -qF ": $name: skipped" "$work/windows/reserved.err" || fail "reserved: no reason for $name"
done

# Shift-JIS: the same bytes under the name's Unicode form.
grep -qx 'sjis 0' "$work/windows/steps.txt" || fail "sjis: $(cat "$work/windows/sjis.err")"
linux_name=$(printf '\x83\x5c.txt')
cmp -s "$work/linux/sjis/$linux_name" "$work/windows/sjis/ソ.txt" ||
  fail "sjis: ソ.txt is missing or differs: $(ls -A "$work/windows/sjis")"

# Japanese names: the same report and files; in the archive pack made, the member name is
# Shift-JIS on Windows, the bytes of the file name (UTF-8) on the build machine.
if [ "$japanese" = 1 ]; then
  for name in jprun jprunback jppack jpextract; do
    for stream in out err; do
      cmp -s "$work/linux/$name.$stream" "$work/windows/$name.$stream" ||
        fail "$name: std$stream differs: $(diff "$work/linux/$name.$stream" "$work/windows/$name.$stream" | head -5)"
    done
  done
  for archive in 出力/qcv2_サンプル.lzh 出力/戻/qcv2_qcv2_サンプル.lzh; do
    for side in linux windows; do
      [ -f "$work/$side/$archive" ] || fail "$side: $archive is missing"
      mkdir -p "$work/$side/jpmembers/$archive"
      "$host_cli" extract "$work/$side/$archive" "$work/$side/jpmembers/$archive" >/dev/null
    done
  done
  diff -r "$work/linux/jpmembers" "$work/windows/jpmembers" >/dev/null ||
    fail "the members of the Japanese-named run's archives differ"
  # Stored as Shift-JIS (the build machine's list shows the bytes as they are), and listed on
  # Windows in UTF-8, as the file extraction makes there is named.
  [ "$("$host_cli" list "$work/windows/日本.lzh")" = "$(iconv -f UTF-8 -t CP932 <"$work/linux/jplist.out")" ] ||
    fail "jppack: the member name is not the Shift-JIS form of ソ日本語.txt: $("$host_cli" list "$work/windows/日本.lzh" | od -An -c | head -2)"
  cmp -s "$work/linux/jplist.out" "$work/windows/jplist.out" ||
    fail "jplist: not ソ日本語.txt in UTF-8: $(od -An -c "$work/windows/jplist.out" | head -2)"
  diff -r "$work/linux/日本展開" "$work/windows/日本展開" >/dev/null ||
    fail "日本展開 differs: $(ls -A "$work/windows/日本展開")"
else
  echo "skipped the Japanese names: no ja_JP.UTF-8 locale"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures difference(s)"
  exit 1
fi
echo "the same on both sides: $(wc -l <"$work/linux/steps.txt") steps"
