#!/usr/bin/env bash
# End-to-end checks of norix_probe's archive and reader verbs:
# probe_archive_test.sh <norix_probe>. The files are written by python3.
set -u
probe=${1:?usage: probe_archive_test.sh <norix_probe>}
command -v python3 > /dev/null || { echo "python3 is needed to write the files"; exit 77; }
source "$(dirname "$0")/probe_checks.sh"

# A pack and a zip holding the same files, hostile names among them.
python3 - "$work" <<'EOF'
import struct, sys, zlib, zipfile
work = sys.argv[1]
M = (1 << 64) - 1
def mix(x):
    x = (x + 0x9e3779b97f4a7c15) & M
    x = ((x ^ (x >> 30)) * 0xbf58476d1ce4e5b9) & M
    x = ((x ^ (x >> 27)) * 0x94d049bb133111eb) & M
    return x ^ (x >> 31)
def scramble(seed, pos, data):
    key = mix(seed | (0x5041434B << 32))
    out = bytearray(data)
    for i in range(len(out)):
        at = pos + i
        out[i] ^= (mix(key ^ (at >> 3)) >> (8 * (at & 7))) & 0xFF
    return bytes(out)
files = [("a/x.txt", b"hello", False), ("a/big.txt", b"big " * 5000, True),
         ("../evil.txt", b"evil", False), ("/abs.txt", b"abs", False), ("C:/drive.txt", b"drive", False)]
seed = 77
pack, directory = struct.pack("<II", 0x4B50584E, seed), b""
for name, data, deflated in files:
    stored = zlib.compress(data) if deflated else data
    directory += name.encode() + b"\0" + struct.pack("<qqB", len(stored), len(data), deflated)
    pack += scramble(seed, len(pack) - 8, stored)
d = scramble(seed, 0, zlib.compress(directory))
open(work + "/t.pack", "wb").write(pack + d + struct.pack("<q", len(d)))
with zipfile.ZipFile(work + "/t.zip", "w") as z:
    for name, data, deflated in files:
        info = zipfile.ZipInfo("placeholder")
        info.filename = name  # kept as given: ZipInfo would strip a leading "/"
        info.compress_type = zipfile.ZIP_DEFLATED if deflated else zipfile.ZIP_STORED
        z.writestr(info, data)

# A container with the streams "a" (hello) and "b" (world).
def varint(v):
    out = b""
    while True:
        if v < 0x80:
            return out + bytes([v])
        out += bytes([0x80 | (v & 0x7F)]); v >>= 7
def stream_header(offset, size, name=None):
    records = [b"\x01\x00" + varint(16) + struct.pack("<qq", offset, size)]
    if name is not None:
        records.append(b"\x01\x40" + varint(len(name)) + name)
    return varint(len(records)) + b"".join(records)
data = b"hello" + b"world"
content = struct.pack("<Q", 1) + varint(2) + stream_header(256, 5, b"a") + stream_header(261, 5, b"b")
dir_header = stream_header(256 + len(data), len(content))
dir_offset = 256 + len(data) + len(content)
header = b"tamso\0\xff\0" + struct.pack("<HHIqqqq", 1, 0, 0, dir_offset, len(dir_header), 0, 0) + b"\xff" * 208
whole = header + data + content + dir_header
open(work + "/c.box", "wb").write(whole)
open(work + "/cut.box", "wb").write(whole[:300])
EOF

check "pack-ls" $'a/big.txt\na/x.txt' "$("$probe" pack-ls "$work/t.pack")"
check "pack-ls folder" $'a/big.txt\na/x.txt' "$("$probe" pack-ls "$work/t.pack" a)"
check "pack-ls other folder" "" "$("$probe" pack-ls "$work/t.pack" b)"
check "pack-cat stored" "hello" "$("$probe" pack-cat "$work/t.pack" a/x.txt)"
check "pack-cat deflated" 20000 "$("$probe" pack-cat "$work/t.pack" a/big.txt | wc -c | tr -d ' ')"
check "zip-ls" $'a/big.txt\na/x.txt' "$("$probe" zip-ls "$work/t.zip" "" --recursive | sort)"
# Names that leave the archive: neither kind lists them and both refuse them alike.
for name in ../evil.txt /abs.txt C:/drive.txt; do
    for kind in pack zip; do
        archive=$work/t.$kind
        "$probe" "$kind-cat" "$archive" "$name" > "$work/out" 2> "$work/err"
        check "$kind-cat $name status" 1 "$?"
        check "$kind-cat $name text" "norix_probe $kind-cat: Cannot open/read/write file \"$name\"" "$(cat "$work/err")"
        check "$kind-cat $name output" "" "$(cat "$work/out")"
    done
done
"$probe" pack-ls "$work/c.box" > /dev/null 2> "$work/err"; check "pack-ls foreign status" 1 "$?"
check "pack-ls foreign text" "norix_probe pack-ls: checkGuard() failed. Guard: 1263556686" "$(cat "$work/err")"
"$probe" pack-cat "$work/t.pack" > /dev/null 2>&1; check "pack-cat usage status" 2 "$?"

check "container-ls" $'1\ta\t5\tnone\t5\n2\tb\t5\tnone\t5' "$("$probe" container-ls "$work/c.box")"
check "container-cat by name" "hello" "$("$probe" container-cat "$work/c.box" a)"
check "container-cat by number" "world" "$("$probe" container-cat "$work/c.box" 2)"
check "container-cat by #number" "world" "$("$probe" container-cat "$work/c.box" '#2')"
"$probe" container-cat "$work/c.box" c > /dev/null 2>&1; check "container-cat missing status" 1 "$?"
"$probe" container-ls "$work/cut.box" > /dev/null 2> "$work/err"; check "container-ls damaged status" 1 "$?"
check "container-ls damaged text" "norix_probe container-ls: The container appears to be corrupted." "$(cat "$work/err")"

printf '<root a="1"><child>text</child><empty/>tail</root>' > "$work/a.xml"
check "xml-read" $'root\n  child\n    "text"\n  empty\n  "tail"' "$("$probe" xml-read "$work/a.xml")"
printf '<root><child>' > "$work/cut.xml"
"$probe" xml-read "$work/cut.xml" > "$work/out" 2> "$work/err"; check "xml-read damaged status" 1 "$?"
check "xml-read damaged prints no tree" "" "$(cat "$work/out")"
check "xml-read damaged text" "norix_probe xml-read: XML parsing error: no element found, line 1, column 13." "$(cat "$work/err")"
printf '1 { 2 3 } word {}' > "$work/s.txt"
check "simpletext-read" $'1\n{\n  2\n  3\n}\nword\n{\n}' "$("$probe" simpletext-read "$work/s.txt")"
printf '1 } 2' > "$work/bad.txt"
"$probe" simpletext-read "$work/bad.txt" > /dev/null 2>&1; check "simpletext-read damaged status" 1 "$?"
printf '\x03\x00\x00\x00\x03Fooxyz' > "$work/o.bin"
check "binary-read" $'version 3\ntype "Foo"\ndata 3 bytes' "$("$probe" binary-read "$work/o.bin")"
printf '\x03\x00\x00\x00\x09Foo' > "$work/cut.bin"
"$probe" binary-read "$work/cut.bin" > /dev/null 2> "$work/err"; check "binary-read damaged status" 1 "$?"
check "binary-read damaged text" "norix_probe binary-read: The binary stream is corrupted." "$(cat "$work/err")"
"$probe" xml-read "$work/missing.xml" > /dev/null 2>&1; check "xml-read missing status" 1 "$?"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all archive verb checks passed"
