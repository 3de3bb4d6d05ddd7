#!/usr/bin/env bash
# End-to-end checks of norix_probe's file verbs: probe_io_test.sh <norix_probe>
set -u
probe=${1:?usage: probe_io_test.sh <norix_probe>}
source "$(dirname "$0")/probe_checks.sh"

# deflate / inflate round trip, and the same bytes as zlib at level 6.
head -c 300000 /dev/urandom > "$work/random"
seq 1 50000 >> "$work/random"
"$probe" deflate < "$work/random" > "$work/random.z"
"$probe" inflate < "$work/random.z" | cmp -s - "$work/random"; check "deflate round trip" 0 "$?"
if command -v python3 > /dev/null; then
    python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.compress(open(sys.argv[1], "rb").read(), 6))' \
        "$work/random" | cmp -s - "$work/random.z"
    check "deflate equals zlib" 0 "$?"
fi
printf 'not compressed' | "$probe" inflate > /dev/null 2> "$work/err"; check "inflate bad status" 1 "$?"
check "inflate bad text" "norix_probe inflate: Error while uncompressing data" "$(cat "$work/err")"

check "path parent" "C:/a" "$("$probe" path parent 'C:\a\b')"
check "path parent server" "//server" "$("$probe" path parent //server/share)"
check "path ext" "gz" "$("$probe" path ext archive.tar.gz)"
check "path resolve" "C:/b" "$("$probe" path resolve C:/a/../../b/.)"
check "path isabs" "false" "$("$probe" path isabs a/b)"
check "path rel" "../a.png" "$("$probe" path rel /p/a.png /p/sub/scene.xml)"

if command -v zip > /dev/null && command -v unzip > /dev/null; then
    mkdir -p "$work/src/a/b"
    printf 'hello' > "$work/src/a/x.txt"
    printf 'png' > "$work/src/a/b/y.PNG"
    (cd "$work/src" && zip -qr "$work/t.zip" a && zip -qr -P pw "$work/p.zip" a)
    check "zip-ls" $'a/b\na/x.txt' "$("$probe" zip-ls "$work/t.zip" a | sort)"
    check "zip-ls recursive ext" "a/b/y.PNG" "$("$probe" zip-ls "$work/t.zip" a --recursive --ext png)"
    check "zip-cat" "hello" "$("$probe" zip-cat "$work/t.zip" a/x.txt)"
    check "zip-cat password" "hello" "$("$probe" zip-cat "$work/p.zip" a/x.txt --password pw)"
    "$probe" zip-cat "$work/p.zip" a/x.txt > /dev/null 2>&1; check "zip-cat without password" 1 "$?"
    "$probe" zip-cat "$work/t.zip" a/missing > /dev/null 2>&1; check "zip-cat missing" 1 "$?"
    (cd "$work/src" && "$probe" zip-make "$work/made.zip" a/x.txt a/b/y.PNG)
    check "zip-make read by unzip" "hello" "$(unzip -p "$work/made.zip" a/x.txt)"
    (cd "$work/src/a" && "$probe" zip-make "$work/evil.zip" ../a/x.txt > /dev/null 2>&1); check "zip-make refuses ../" 1 "$?"
fi

mkdir "$work/w"
# The changes are made once the watcher's inotify watch is in place (it shows in
# the process's fdinfo), so a slow start on a loaded machine loses none.
"$probe" watch "$work/w" 8 > "$work/changes" &
watcher=$!
for _ in $(seq 200); do
    grep -qs '^inotify wd:' /proc/"$watcher"/fdinfo/* && break
    sleep 0.1
done
printf 'x' > "$work/w/f.txt"
printf 'y' >> "$work/w/f.txt"
rm "$work/w/f.txt"
wait "$watcher"
check "watch" $'Added '"$work"$'/w/f.txt\nModified '"$work"$'/w/f.txt\nRemoved '"$work"$'/w/f.txt' \
    "$(uniq "$work/changes")"
"$probe" watch "$work/missing" 1 > /dev/null 2>&1; check "watch missing status" 1 "$?"
# A time that is no number, or a negative one, is a usage error, not a watch
# of no time at all.
for seconds in x -5 1s; do
    refused "watch-$seconds" 2 "norix_probe: argument SECONDS: malformed number '$seconds' (expected a number 0-86400)
Try 'norix_probe --help'." watch "$work/w" "$seconds"
done

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all file verb checks passed"
