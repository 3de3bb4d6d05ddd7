#!/bin/bash
# The texture verbs of tintwork_probe as a user types them: each case is the
# command line, the expected standard output and the expected exit status.
#   texture_probe_test.sh <tintwork_probe>
PROBE=${1:?usage: texture_probe_test.sh <tintwork_probe>}
. "$(dirname "$0")/probe_check.sh"
# The library's temporary and application-data folders stay in the work folder.
export TMPDIR="$WORK" XDG_DATA_HOME="$WORK/data"
# The statistics' percentage follows the user's locale; the expected texts are the C locale's.
export LC_ALL=C

# 3 x 3 pixels of 24-bit TGA (BGR, top row first).
printf '\0\0\2\0\0\0\0\0\0\0\0\0\3\0\3\0\030\040' >"$WORK/a.tga"
printf '\x5a\x14\xc8\x28\x1e\x0a\x00\x00\xff\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0\xd0\xe0\xf0\x01\x02\x03\x04\x05\x06' >>"$WORK/a.tga"
# 2 x 1 flat RGBE pixels.
printf '#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n\x80\x40\x20\x88\x80\x40\x20\x88' >"$WORK/b.hdr"
# A grey TGA is stored as one byte a pixel.
printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\030\040\x07\x07\x07\x09\x09\x09' >"$WORK/grey.tga"
head -c 20 "$WORK/a.tga" >"$WORK/short.tga"

check "format 1 gamma 2.20000005
3 3 27
2 2 12
1 1 3" 0 tex levels "$WORK/a.tga"
check "format 7 gamma 1
2 1 8
1 1 4" 0 tex levels "$WORK/b.hdr"
check "format 5 gamma 2.20000005
2 1 2
1 1 1" 0 tex levels "$WORK/grey.tga"
check "c8145a0a1e28ff0000
302010605040908070
c0b0a0f0e0d0030201" 0 tex dump "$WORK/a.tga" 0
# Level 1 takes the corners (the middle row and column weigh 0).
check "c8145aff0000
c0b0a0030201" 0 tex dump "$WORK/a.tga" 1
check "0709" 0 tex dump "$WORK/grey.tga" 0
# "raw" is not converted; another space is, and "Raw" is no known space.
check "b32c3f" 0 tex dump "$WORK/a.tga" 2 acescg
check "" 1 tex levels "$WORK/a.tga" Raw
check "" 1 tex levels "$WORK/missing.tga"
check "" 1 tex levels "$WORK/short.tga"
check "" 1 tex dump "$WORK/a.tga" 3
check "" 2 tex dump "$WORK/a.tga" x
check "" 2 tex levels
"$PROBE" tex levels "$WORK/a.tga" Raw 2>"$WORK/err.txt"
grep -q '^NORIX_STOP @ ' "$WORK/err.txt" || { echo "FAIL: tex levels Raw: $(cat "$WORK/err.txt")"; failures=$((failures + 1)); }

# A texture map on a file: the finest level's size, the effective gamma (the
# decoder's) and the path; an empty FILE is the empty source.
check "3 3 2.20000005 $WORK/a.tga" 0 tex info "$WORK/a.tga"
check "2 1 1 $WORK/b.hdr" 0 tex info "$WORK/b.hdr"
check "" 1 tex info ""
check "" 1 tex info "$WORK/short.tga"
check "" 1 tex info "$WORK/a.unknown"
check "" 2 tex info
"$PROBE" tex info "" 2>"$WORK/err.txt"
[ "$(cat "$WORK/err.txt")" = "No texture source specified" ] || { echo "FAIL: tex info '': $(cat "$WORK/err.txt")"; failures=$((failures + 1)); }
# The map through eval (one texel of level 0): raw bytes at gamma 1, the
# file's gamma 2.2, the outputs, a wrap and the empty source.
raw="imageSource=$WORK/a.tga colorSpace=raw interpolation=Nearest"
check "0.784313798 0.0784313753 0.352941185 1
0.188235313 0.125490203 0.0627451017 1" 0 eval TextureMap $raw customGamma=1 gamma=1 -- 0.1 0.1 0 0.1 0.5 0
check "0.585973024 0.00369724003 0.101144999 1" 0 eval TextureMap $raw -- 0.1 0.1 0
# Lookups are filtered unless the point asks for the single texel of level 0.
check "0.302823544 0.211843148 0.200862765 1" 0 eval TextureMap imageSource=$WORK/a.tga colorSpace=raw customGamma=1 gamma=1 -- 0.4 0.4 0
check "0.376470625 0.313725501 0.250980407 1" 0 eval TextureMap imageSource=$WORK/a.tga colorSpace=raw customGamma=1 gamma=1 --ctx filter=0 -- 0.4 0.4 0
check "" 2 eval TextureMap --ctx filter=x -- 0.4 0.4 0
check "0.405228794 1" 0 eval TextureMap $raw customGamma=1 gamma=1 --mono -- 0.1 0.1 0
check "1 1 1 1" 0 eval TextureMap $raw rgbOutput=Alpha -- 0.1 0.1 0
check "0 0 0 0" 0 eval TextureMap $raw uvMapper=@UvMapper uvMapper.mapping.wrapU=NoTiling -- 1.5 0.1 0
check "0 0 0 1" 0 eval TextureMap imageSource= alphaSource=None -- 0.1 0.1 0
check "" 2 eval TextureMap uvMapper=$WORK/a.tga -- 0 0 0

# Out of core: every level of both textures in the budget, their files
# listed while held (this process's folders are removed when it stops).
listing=$("$PROBE" ooc --dir "$WORK/ooc" --gib 0.0000001 "$WORK/a.tga" "$WORK/b.hdr" --list)
if [ "$(echo "$listing" | sed 's/_[0-9a-f-]\{36\}\//_UUID\//; s/Texture_[0-9]*_/Texture_PID_/' | sort)" != "$(printf '%s\n' \
    'Irrin_Out_Of_Core_Texture_PID_UUID/Irrin_Mip_Map_0.data 27' 'Irrin_Out_Of_Core_Texture_PID_UUID/Irrin_Mip_Map_0.data 8' \
    'Irrin_Out_Of_Core_Texture_PID_UUID/Irrin_Mip_Map_1.data 12' 'Irrin_Out_Of_Core_Texture_PID_UUID/Irrin_Mip_Map_1.data 4' \
    'Irrin_Out_Of_Core_Texture_PID_UUID/Irrin_Mip_Map_2.data 3' | sort)" ]; then
  echo "FAIL: ooc listing:"; echo "$listing"; failures=$((failures + 1))
fi
# 30 bytes: level 0 of a.tga (27) fits, level 1 (12) does not and leaves its
# file empty.
listing=$("$PROBE" ooc --dir "$WORK/ooc" --gib 0.0000000279397 "$WORK/a.tga" --list)
[ "$(echo "$listing" | sed 's/^[^/]*\///' | sort | tr '\n' ' ')" = "Irrin_Mip_Map_0.data 27 Irrin_Mip_Map_1.data 0 " ] ||
  { echo "FAIL: ooc budget: $listing"; failures=$((failures + 1)); }
# A size cap and a free-disk reserve together page out what each alone does
# (the small texture fits both; the reserve comes off the free space).
for settings in "--gib 1" "--free 10" "--gib 1 --free 10"; do
  listing=$("$PROBE" ooc --dir "$WORK/ooc" $settings "$WORK/a.tga" --list | sed 's/^[^/]*\///' | sort | tr '\n' ' ')
  [ "$listing" = "Irrin_Mip_Map_0.data 27 Irrin_Mip_Map_1.data 12 Irrin_Mip_Map_2.data 3 " ] ||
    { echo "FAIL: ooc $settings: $listing"; failures=$((failures + 1)); }
done
check "" 0 ooc --dir "$WORK/ooc" --off "$WORK/a.tga" --list
check "" 0 ooc --dir "$WORK/ooc" --gib nan "$WORK/a.tga" --list
ln -s "$WORK/ooc" "$WORK/link"
check "error Unable to store files in the given out-of-core textures folder: $WORK/link" 0 ooc --dir "$WORK/link" "$WORK/a.tga" --list
check "" 2 ooc --gib x
check "" 2 ooc --dir
check "" 2 ooc --bogus

check "Loaded mip maps size: 54 B out of 54 B (100.00%)

The heaviest textures are:
[Name] [Resolution] [Loaded/Total size] [Loaded/Total mip map levels]
a.tga 3x3 42 B/42 B 3/3 
b.hdr 2x1 12 B/12 B 2/2 

Additional texture statistics were dumped in this file:
$WORK/data/IrrinRenderer/textureStats.csv" 0 stats "$WORK/a.tga" "$WORK/b.hdr"
check "" 0 stats

check "1 2" 0 tile gaps StretcherBond
check "3.5 2" 0 tile gaps MonkBond
check "0 0" 0 tile gaps CustomPattern ""
check "1 2" 0 tile gaps CustomPattern "0 1"
check "" 2 tile gaps Basketweave
check "ok" 0 tile parse "0 1 1 | 0.5 1 1"
check "" 1 tile parse "0 1 1 | 0 1 "
"$PROBE" tile parse "0 1 1 | 0 1 " 2>"$WORK/err.txt"
[ "$(cat "$WORK/err.txt")" = " 0 1 " ] || { echo "FAIL: tile parse error text '$(cat "$WORK/err.txt")'"; failures=$((failures + 1)); }

[ -z "$(find "$WORK/ooc" -type f)" ] || { echo "FAIL: level files left behind"; failures=$((failures + 1)); }
[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
