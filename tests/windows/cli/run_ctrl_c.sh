#!/usr/bin/env bash
# Ctrl-C to tovra-cli.exe run under Wine, as a user presses it: the program runs on a terminal
# (a pseudo-terminal made by script(1)), whose Wine console turns the key (byte 0x03) into the
# console's Ctrl-C event for the program's SetConsoleCtrlHandler. Once the first archive is
# reported (the small one; the large ones are under way beside it) the key is sent. The run must stop as on the build machine
# after SIGINT: exit status 1, "stopped by the user", no private folder, temporary file or lock
# left, the input archives untouched, and in the output folder only whole archives that the
# report names as made. The archives are named with Windows separators (data\big.lzh): the output
# archive is still qcv2_big.lzh in the output folder.
#
#   run_ctrl_c.sh HOST_CLI HOST_GEN WORK EMULATOR... WINDOWS_CLI
set -uo pipefail
host_cli=$1 host_gen=$2 work=$3
shift 3
windows_cli=("$@")

rm -rf "$work"
mkdir -p "$work/gen" "$work/data" "$work/out"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Two archives of 13 members, large enough to take seconds under Wine; the first archive is the
# same small one the build machine's test puts in front.
members=()
for key in uma kis kyu syu den1 den2 sei1 sei2 ods kod com1 tok1 tok2; do
  "$host_gen" --type "$key" --format qx2 --records 3000 -o "$work/gen/vyn_$key.qx2" >/dev/null ||
    exit 1
  members+=("vyn_$key.qx2")
done
(
  cd "$work/gen" && "$host_cli" pack --fast "$work/data/big.lzh" "${members[@]}" >/dev/null &&
    "$host_cli" pack --fast "$work/data/small.lzh" vyn_uma.qx2 >/dev/null
) || exit 1
rm -rf "$work/gen"
cp "$work/data/big.lzh" "$work/data/big2.lzh"
(cd "$work/data" && sha256sum big.lzh big2.lzh small.lzh >"$work/inputs.sha256")

command=$(printf '%q ' "${windows_cli[@]}" run -j 2 -o out 'data\small.lzh' 'data\big.lzh' \
  'data\big2.lzh')
cd "$work" || exit 1
(
  for _ in $(seq 1 600); do
    [ -s run.out ] && break
    sleep 0.05
  done
  printf '\003'
  # The terminal stays open until the program has ended.
  for _ in $(seq 1 1200); do
    [ -e done ] && break
    sleep 0.05
  done
# The key reaches the whole foreground group of the terminal, this shell too, while Wine's
# console has not yet taken the terminal out of its signal mode. A trapped signal waits for the
# foreground program to end (an untrapped one would end sh, dash for one, before the status is
# written), and the program itself gets the default action back.
) | script -qefc "trap : INT; $command >run.out 2>run.err; echo \$? >status; touch done" /dev/null >/dev/null

status=$(cat status 2>/dev/null)
if [ "$status" = 0 ]; then
  fail "the run ended before Ctrl-C reached it: $(tail -1 run.out)"
elif [ "$status" != 1 ]; then
  fail "exit status ${status:-none}, not 1: $(tail -3 run.err | tr '\n' ' ')"
fi
grep -q '; stopped by the user$' run.out || fail "no stop in the summary: $(tail -1 run.out)"
left=$(ls -A data out | grep -v '^data:$\|^out:$\|^$\|^big\.lzh$\|^big2\.lzh$\|^small\.lzh$\|^qcv2_[a-z0-9]*\.lzh$')
[ -z "$left" ] || fail "left behind: $(echo "$left" | tr '\n' ' ')"
(cd data && sha256sum --status -c ../inputs.sha256) || fail "the input archives changed"
# Whole archives only, each named in the report as made, and the summary counts their members.
made=0
for archive in out/qcv2_*.lzh; do
  [ -e "$archive" ] || continue
  grep -qF "packed into $archive" run.out || fail "$archive is not reported as made"
  n=$("$host_cli" list "$archive" | wc -l) || fail "$archive cannot be read"
  made=$((made + n))
done
[ -e out/qcv2_small.lzh ] || fail "no out/qcv2_small.lzh: $(ls -A out | tr '\n' ' ')"
grep -q "^Summary: $made of " run.out || fail "the summary does not count the $made members made: $(tail -1 run.out)"

if [ "$failures" -ne 0 ]; then
  sed 's/^/  | /' run.out run.err
  exit 1
fi
echo "stopped by Ctrl-C, $made members in whole archives, nothing left behind"
cd / && rm -rf "$work" # some hundred MB
