#!/usr/bin/env bash
# tovra-cli.exe on a console in a Japanese locale (code page 932), as a user runs it: its text is
# UTF-8, so the console must show it in code page 65001 while the program runs. A path in a
# message, a Shift-JIS member name listed and the live line of a run on an archive with a
# Japanese name all reach the terminal as the characters they are (the live line needs the
# console's terminal mode). The console runs on a pseudo-terminal made by script(1).
#
#   run_console_utf8.sh HOST_CLI HOST_GEN WORK EMULATOR... WINDOWS_CLI
set -uo pipefail
host_cli=$1 host_gen=$2 work=$3
shift 3
windows_cli=("$@")

rm -rf "$work"
mkdir -p "$work/src"
cd "$work" || exit 1
# A member stored under the Shift-JIS bytes of ソ日本語.txt.
sjis=$(printf 'ソ日本語.txt' | iconv -f UTF-8 -t CP932)
printf 'text\n' >"src/$sjis"
(cd src && "$host_cli" pack "../日本.lzh" "$sjis" >/dev/null) || exit 1
"$host_gen" --type uma --format qx2 --records 2000 -o src/vyn_uma.qx2 >/dev/null || exit 1
(cd src && "$host_cli" pack --fast "../書庫.lzh" vyn_uma.qx2 >/dev/null) || exit 1
mkdir out

# The program's words are ASCII and quoted for the shell of the terminal (sh: dash, say); the
# Japanese names reach it through the environment.
cli=$(printf '%q ' "${windows_cli[@]}")
export CONSOLE_ARCHIVE='日本.lzh' CONSOLE_MISSING='存在しない.qx2' CONSOLE_RUN='書庫.lzh'
LC_ALL=ja_JP.UTF-8 script -qefc "$cli list \"\$CONSOLE_ARCHIVE\"; $cli convert \"\$CONSOLE_MISSING\" out.qx3; $cli run -j 1 -o out \"\$CONSOLE_RUN\"" \
  typescript >/dev/null </dev/null
failures=0
for expected in 'ソ日本語.txt' '存在しない.qx2' '\[1/1\] 書庫.lzh  extracting'; do
  if ! grep -q "$expected" typescript; then
    echo "FAIL: $expected is not on the terminal as it is"
    failures=$((failures + 1))
  fi
done
if [ "$failures" -ne 0 ]; then
  sed -n '2,$p' typescript | od -An -c | head -20
  exit 1
fi
echo "the console showed the UTF-8 text as it is"
cd / && rm -rf "$work"
