#!/bin/sh
# Out-of-core level files against dd, in one run: the write calls that put
# the levels of a 4096 x 4096 RGBA 8-bit texture into their files
# (tintwork_probe ooc with a budget) against dd's write calls for the same
# number of bytes into the same folder, both timed by strace -c (the
# probe's whole run is dominated by decoding, which would hide the files).
# MB/s of both and the ratio; three rounds.
# Usage: bench/tintwork/level_files.sh BUILD_DIR
set -e
BUILD=$(realpath "${1:?build directory}")
PROBE=$BUILD/Tintwork/tools/tintwork_probe/tintwork_probe
command -v strace > /dev/null || { echo "level_files.sh: strace is needed" >&2; exit 1; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
python3 - "$T/big.tga" <<'EOF'
import struct, sys
w = h = 4096
header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 8)
row = bytes((x * 7) & 255 for x in range(w * 4))
with open(sys.argv[1], 'wb') as f:
    f.write(header)
    for y in range(h):
        f.write(row[y % 4:] + row[:y % 4])
EOF
fresh() { rm -rf "$T/ooc" && mkdir "$T/ooc"; sync; }
# writeSeconds OUT: the seconds strace -c counted in write calls.
writeSeconds() { awk '$NF == "write" { print $2 }' "$1"; }
fresh
"$PROBE" ooc --dir "$T/ooc" --gib 8 "$T/big.tga" --list > "$T/listing"
bytes=$(awk '{ s += $2 } END { print s }' "$T/listing")
for round in 1 2 3; do
  fresh
  strace -f -c -e trace=write -o "$T/probe.strace" "$PROBE" ooc --dir "$T/ooc" --gib 8 "$T/big.tga" --list > /dev/null
  fresh
  strace -c -e trace=write -o "$T/dd.strace" dd if=/dev/zero of="$T/ooc/dd.data" bs=1048576 \
    count=$(( (bytes + 1048575) / 1048576 )) status=none
  echo "$round $bytes $(writeSeconds "$T/probe.strace") $(writeSeconds "$T/dd.strace")" |
    awk '{ mb = $2 / 1e6; printf "round %d: %d bytes of level files, files %.0f MB/s, dd %.0f MB/s, ratio %.2f\n", $1, $2, mb / $3, mb / $4, $4 / $3 }'
done
