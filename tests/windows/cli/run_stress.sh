#!/usr/bin/env bash
# tovra-cli.exe run with several archives at once, again and again: 15 small archives of 3 members
# each, run ROUNDS times at -j 2, 4, 8 and 15 in turn. Every thread that the job, the extraction
# and the packs start ends while the others still work, so a fault in what a thread leaves behind
# when it ends (a crash, a heap fault, "terminate called") shows within a few rounds. Each round
# must exit 0, report every member, leave no private folder, temporary file or lock, and make
# archives whose members are those the build machine's tovra-cli makes.
#
#   run_stress.sh HOST_CLI HOST_GEN WORK ROUNDS EMULATOR... WINDOWS_CLI
set -uo pipefail
host_cli=$1 host_gen=$2 work=$3 rounds=$4
shift 4
windows_cli=("$@")

rm -rf "$work"
mkdir -p "$work/input" "$work/reference"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Three members of different types per archive (no ket5: it has no conversion to QX3), of a few
# hundred records each.
types=(kis kyu ket syu den1 den2 sei1 sei2 ods kod com1 tok1 tok2 uma)
for i in $(seq 1 15); do
  members=()
  for k in 0 1 2; do
    key=${types[$(((i + k * 5) % ${#types[@]}))]}
    mkdir -p "$work/gen/$i"
    "$host_gen" --type "$key" --format qx2 --records $((100 + i * 13 + k * 7)) --seed "$i$k" \
      -o "$work/gen/$i/vyn_$key.qx2" >/dev/null || exit 1
    members+=("vyn_$key.qx2")
  done
  (cd "$work/gen/$i" && "$host_cli" pack "$work/input/a$i.lzh" "${members[@]}" >/dev/null) || exit 1
done
archives=()
for i in $(seq 1 15); do archives+=("a$i.lzh"); done

# What the build machine makes of them: the members of each output archive, in order.
members_of() { # ARCHIVE FOLDER
  mkdir -p "$2"
  "$host_cli" list "$1" >"$2.list" && "$host_cli" extract "$1" "$2" >/dev/null
}
(
  cd "$work/input" && "$host_cli" run -j 4 -o "$work/reference" "${archives[@]}" >/dev/null
) || fail "the build machine's run failed"
for i in $(seq 1 15); do
  members_of "$work/reference/qcv2_a$i.lzh" "$work/reference-members/a$i"
done

jobs=(2 4 8 15)
for round in $(seq 1 "$rounds"); do
  j=${jobs[$(((round - 1) % ${#jobs[@]}))]}
  dir="$work/round$round"
  mkdir -p "$dir/out"
  cp "$work/input/"*.lzh "$dir/"
  (cd "$dir" && "${windows_cli[@]}" run -j "$j" -o out "${archives[@]}" >run.out 2>run.err)
  status=$?
  what="round $round (-j $j)"
  if [ "$status" -ne 0 ]; then
    fail "$what: exit status $status: $(grep -v '^in/' "$dir/run.err" | head -3 | tr '\n' ' ')"
    continue
  fi
  grep -qx 'Summary: 45 of 45 members converted, 0 failed; 15 of 15 archives done' "$dir/run.out" ||
    fail "$what: $(tail -1 "$dir/run.out")"
  left=$(cd "$dir" && ls -A . out | grep -v '^\.:$\|^out:$\|^$\|^a[0-9]*\.lzh$\|^out$\|^run\.\(out\|err\)$\|^qcv2_a[0-9]*\.lzh$')
  [ -z "$left" ] || fail "$what: left behind: $(echo "$left" | tr '\n' ' ')"
  for i in $(seq 1 15); do
    members_of "$dir/out/qcv2_a$i.lzh" "$dir/members/a$i" 2>/dev/null
  done
  diff -r "$work/reference-members" "$dir/members" >/dev/null ||
    fail "$what: the archives differ from the build machine's: $(diff -rq "$work/reference-members" "$dir/members" | head -3 | tr '\n' ' ')"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures of $rounds rounds failed"
  exit 1
fi
echo "$rounds rounds of 15 archives, no fault"
