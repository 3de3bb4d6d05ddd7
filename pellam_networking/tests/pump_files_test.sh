#!/bin/bash
# pellam_pump with files, end to end on 127.0.0.1: a file sent in pieces
# arrives under serve --out byte for byte with its modification time; the
# same through a relay, which forwards pieces before the whole file has
# reached it; names that leave the folder are refused and nothing is
# written outside it; a sender killed mid-file leaves no final name; a
# file overwritten while it is sent fails the send.
#   pump_files_test.sh <pellam_pump>
PUMP=$(realpath "${1:?usage: pump_files_test.sh <pellam_pump>}")
# shellcheck source=pump_tool_support.sh
. "$(dirname "$0")/pump_tool_support.sh"

head -c 3000000 /dev/urandom >file.bin
touch -d @1500000000 file.bin
FILE_MD5=$(md5sum file.bin | cut -d' ' -f1)
mkdir -p out far

# In pieces of 100000 bytes (two 64 KiB blocks each: 23 pieces), 1 and 6 upstreams.
start_pump serve.out serve --endpoint /p/ --out "$WORK/out"
SERVER=$STARTED_PID
for variant in "--upstreams 1" "--upstreams 6 --pipelined"; do
  rm -rf out/sub
  # shellcheck disable=SC2086 # the options are a word list
  if ! timeout 120 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/p/" $variant \
      --attach file.bin=sub/copy.bin --piece-bytes 100000 2>send.err; then
    fail "send in pieces ($variant): $(cat send.err)"
  fi
  [ "$(md5sum <out/sub/copy.bin | cut -d' ' -f1)" = "$FILE_MD5" ] || fail "pieces ($variant): the copy differs"
  [ "$(stat -c %Y out/sub/copy.bin)" = 1500000000 ] || fail "pieces ($variant): the modification time differs"
  [ -e out/sub/copy.bin.in-progress.tmp ] && fail "pieces ($variant): an in-progress file stayed"
done
# serve prints a message's line when it takes the message, which can be
# after the sender has its acknowledgement and returns: at most 10 s.
for _ in $(seq 100); do
  pieces=$(grep -c '"attachments":\[{"bytes":131072,' serve.out)
  [ "$pieces" -ge 44 ] && break
  sleep 0.1
done
[ "$pieces" = 44 ] || fail "expected 2 x 22 full pieces of 131072 bytes, saw $pieces"

# An empty file arrives as an empty file, and the server goes on serving:
# a file sent after it arrives whole.
: >empty.bin
touch -d @1500000000 empty.bin
if ! timeout 60 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/p/" --attach empty.bin=empty.bin \
    --piece-bytes 65536 2>send.err; then
  fail "send of an empty file: $(cat send.err)"
fi
[ -f out/empty.bin ] && [ ! -s out/empty.bin ] || fail "the empty file did not arrive as an empty file"
[ -e out/empty.bin.in-progress.tmp ] && fail "the empty file stayed in progress"
if ! timeout 60 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/p/" --attach file.bin=after-empty.bin \
    2>send.err; then
  fail "send after the empty file: $(cat send.err)"
fi
[ "$(md5sum <out/after-empty.bin | cut -d' ' -f1)" = "$FILE_MD5" ] || fail "the file after the empty one differs"

# Hostile names: refused, the session fails, nothing lands outside out/.
for name in "../evil.bin" "sub/../../evil.bin" "//evil.bin"; do
  if timeout 60 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/p/" --attach "file.bin=$name" \
      --piece-bytes 0 2>send.err; then
    fail "the name $name was accepted"
  fi
  [ -e evil.bin ] || [ -e "$WORK/../evil.bin" ] && fail "the name $name wrote outside the folder"
done
# A link inside the folder is not followed out of it.
mkdir -p outside
ln -s "$WORK/outside" out/link
if timeout 60 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/p/" --attach "file.bin=link/x.bin" \
    --piece-bytes 0 2>send.err; then
  fail "a name through a link out of the folder was accepted"
fi
[ -e outside/x.bin ] || [ -e outside/x.bin.in-progress.tmp ] && fail "a name through a link wrote outside the folder"
grep -q "refused the received file name" serve.out.err || fail "no refusal reported: $(cat serve.out.err)"
stop_pump "$SERVER"

# Through a relay to a far server: the copy is whole, and the relay printed
# a piece before the file had reached it.
start_pump far.out serve --endpoint /far/ --out "$WORK/far"
FAR=$STARTED_PID
FAR_PORT=$STARTED_PORT
head -c 8000000 /dev/urandom >big.bin
BIG_MD5=$(md5sum big.bin | cut -d' ' -f1)
start_pump relay.out relay --endpoint /r/ --forward "http://127.0.0.1:$FAR_PORT/far/"
RELAY=$STARTED_PID
if ! timeout 120 "$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/r/" --attach big.bin=relayed.bin \
    --piece-bytes 65536 2>send.err; then
  fail "send through the relay: $(cat send.err)"
fi
for _ in $(seq 100); do [ "$(md5sum 2>/dev/null <far/relayed.bin | cut -d' ' -f1)" = "$BIG_MD5" ] && break; sleep 0.1; done
[ "$(md5sum <far/relayed.bin | cut -d' ' -f1)" = "$BIG_MD5" ] || fail "relay: the far copy differs"
[ "$(grep -c '"file":"relayed.bin","piece":' relay.out)" = 123 ] || fail "relay: not one line per piece: $(wc -l <relay.out)"
grep '"file":"relayed.bin"' relay.out | sed 's/.*"blocks_arrived":\([0-9]*\),"blocks_total":\([0-9]*\)}/\1 \2/' |
  awk '$1 < $2 { early = 1 } END { exit !early }' || fail "relay: no piece went on before the whole file arrived"
# The relay's own copy, in its private folder under $WORK, is gone once the
# file went on whole (it is not held until the relay stops).
held=$(find "$WORK" -path "$WORK/far" -prune -o -name 'relayed.bin*' -print)
[ -z "$held" ] || fail "relay: its copy of a forwarded file is still on disk: $held"
stop_pump "$RELAY"
stop_pump "$FAR"

# A sender killed mid-file: no final name; the in-progress file goes with
# the session.
start_pump serve.out serve --endpoint /p/ --out "$WORK/out"
SERVER=$STARTED_PID
head -c 48000000 /dev/zero >slow.bin
"$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/p/" --upstreams 1 --attach slow.bin=killed.bin \
  --piece-bytes 65536 2>/dev/null &
SENDER=$!
STARTED_PIDS="$STARTED_PIDS $SENDER"
wait_lines serve.out 3
kill -KILL "$SENDER" 2>/dev/null
wait "$SENDER" 2>/dev/null
for _ in $(seq 100); do [ -e out/killed.bin.in-progress.tmp ] || break; sleep 0.1; done
# A file whose every block arrived before the kill rightly has its name,
# whether or not the server has reported the message yet.
if grep -q '"code":64,"priority":1,' serve.out || cmp -s out/killed.bin slow.bin; then
  echo "SKIP: the killed sender had already finished"
else
  [ -e out/killed.bin ] && fail "a killed sender left a file under the final name"
  [ -e out/killed.bin.in-progress.tmp ] && fail "a killed sender's in-progress file stayed"
fi
stop_pump "$SERVER"

# A file overwritten in place while it is sent: its blocks are read as they
# go out, so what arrives mixes old and new content, and the send fails
# saying so. The server is stopped (SIGSTOP) once the first piece arrived,
# so that most blocks are still unread when the file changes.
start_pump serve.out serve --endpoint /p/ --out "$WORK/out"
SERVER=$STARTED_PID
head -c 48000000 /dev/zero >changing.bin
"$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/p/" --upstreams 1 --attach changing.bin=changed.bin \
  --piece-bytes 65536 2>changing.err &
SENDER=$!
STARTED_PIDS="$STARTED_PIDS $SENDER"
wait_lines serve.out 2 || fail "no piece of the changing file arrived"
kill -STOP "$SERVER"
head -c 48000000 /dev/urandom | dd of=changing.bin conv=notrunc status=none
kill -CONT "$SERVER"
for _ in $(seq 600); do kill -0 "$SENDER" 2>/dev/null || break; sleep 0.1; done
if wait "$SENDER"; then
  fail "a send whose file was overwritten meanwhile exited 0"
fi
grep -q "'changing.bin' changed while it was being sent" changing.err ||
  fail "no reason for the changed file: $(cat changing.err)"
stop_pump "$SERVER"

# The same, by a writer that puts the old modification time back: the
# change time still tells.
start_pump serve.out serve --endpoint /p/ --out "$WORK/out"
SERVER=$STARTED_PID
head -c 48000000 /dev/zero >restored.bin
touch -r restored.bin restored.stamp
"$PUMP" send --url "http://127.0.0.1:$STARTED_PORT/p/" --upstreams 1 --attach restored.bin=restored.bin \
  --piece-bytes 65536 2>restored.err &
SENDER=$!
STARTED_PIDS="$STARTED_PIDS $SENDER"
wait_lines serve.out 2 || fail "no piece of the restored file arrived"
kill -STOP "$SERVER"
head -c 48000000 /dev/urandom | dd of=restored.bin conv=notrunc status=none
touch -r restored.stamp restored.bin
kill -CONT "$SERVER"
for _ in $(seq 600); do kill -0 "$SENDER" 2>/dev/null || break; sleep 0.1; done
if wait "$SENDER"; then
  fail "a send whose file was overwritten with its modification time put back exited 0"
fi
grep -q "'restored.bin' changed while it was being sent" restored.err ||
  fail "no reason for the restored file: $(cat restored.err)"
stop_pump "$SERVER"

# A file the receiving side cannot write (here past a file size limit, as
# with a full disk): serve names the system's reason, and the sender says
# where to find it.
(
  trap '' XFSZ
  ulimit -f 1000
  exec "$PUMP" serve --listen 127.0.0.1:0 --endpoint /p/ --out "$WORK/out" >limited.out 2>limited.out.err
) &
SERVER=$!
STARTED_PIDS="$STARTED_PIDS $SERVER"
wait_lines limited.out 1 || fail "serve under a file size limit did not start"
LIMITED_PORT=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' limited.out)
head -c 3000000 /dev/urandom >limited.bin
if timeout 60 "$PUMP" send --url "http://127.0.0.1:$LIMITED_PORT/p/" --attach limited.bin=limited.bin \
    --piece-bytes 0 2>limited.err; then
  fail "a send the server could not write exited 0"
fi
for _ in $(seq 50); do grep -q "Failed to write block" limited.out.err && break; sleep 0.1; done
grep -q "Failed to write block [0-9]* of limited.bin (-4, error 27: File too large)" limited.out.err ||
  fail "serve does not name why the write failed: $(cat limited.out.err)"
grep -q "the server could not take part of what was sent" limited.err ||
  fail "the sender does not say the server refused part of it: $(cat limited.err)"
stop_pump "$SERVER"

[ $failures = 0 ] && echo "pellam_pump: files arrive whole, through a relay too"
[ $failures = 0 ]
