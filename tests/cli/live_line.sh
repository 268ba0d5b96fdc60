#!/usr/bin/env bash
# tovra-cli run on a terminal of 30 columns: every redraw of the live line fits one row (a longer
# one would wrap, and the next redraw would clear only its last row), and is cut between
# characters, never inside a UTF-8 sequence, however long and Japanese the archive's name.
#
#   live_line.sh TOVRA_CLI TOVRA_GEN WORK
set -uo pipefail
cli=$1 gen=$2 work=$3
rm -rf "$work"
mkdir -p "$work/src" "$work/out"
cd "$work" || exit 1
archive="長い名前の書庫ファイルです長い名前の書庫ファイルです.lzh"
for key_records in uma:400 kis:1500 den1:3000; do
  key=${key_records%%:*}
  "$gen" --type "$key" --format qx2 --records "${key_records##*:}" -o "src/vyn_$key.qx2" \
    >/dev/null || exit 1
done
(cd src && "$cli" pack --fast "../$archive" vyn_uma.qx2 vyn_kis.qx2 vyn_den1.qx2 >/dev/null) || exit 1

# The names reach the terminal's shell (sh: dash, say) through the environment, never quoted
# into its command.
export LIVE_CLI=$cli LIVE_ARCHIVE=$archive
LC_ALL=C.UTF-8 script -qefc 'stty cols 30 rows 24; "$LIVE_CLI" run -j 1 -o out "$LIVE_ARCHIVE"' \
  typescript >/dev/null </dev/null ||
  { echo "FAIL: the run failed"; cat typescript; exit 1; }

# Each redraw is "\r\e[K" and the line, up to the next redraw; a report line comes after the
# same "\r\e[K" that clears the live line, and ends with a line feed.
LC_ALL=C.UTF-8 perl -e '
  use strict; use warnings; use Encode;
  local $/; my $bytes = <STDIN>;
  my ($lines, $bad) = (0, 0);
  while ($bytes =~ /\r\e\[K([^\r\n]*)(?=\r\e\[K)/g) {
    my $raw = $1; $lines++;
    my $text = eval { Encode::decode("UTF-8", $raw, Encode::FB_CROAK) };
    if (!defined $text) { print "FAIL: not whole UTF-8: $raw\n"; $bad++; next; }
    my $width = length($text) + (() = $text =~ /[\p{Ea=W}\p{Ea=F}]/g) - (() = $text =~ /\p{Mn}/g);
    if ($width > 29) { print "FAIL: $width columns: $raw\n"; $bad++; }
  }
  if ($lines == 0) { print "FAIL: no live line drawn\n"; exit 1; }
  print "$lines redraws, each within 29 columns\n" if !$bad;
  exit($bad ? 1 : 0);
' <typescript || exit 1
grep -q "packed into out/qcv2_" typescript || { echo "FAIL: no report line"; exit 1; }
cd / && rm -rf "$work"
