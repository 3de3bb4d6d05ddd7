#!/usr/bin/env bash
# End-to-end checks of norix_probe's networking verbs: probe_net_test.sh <norix_probe>
# Traffic stays on loopback; the broadcast check runs between two network
# namespaces it creates and removes (skipped where they cannot be made).
set -u
probe=${1:?usage: probe_net_test.sh <norix_probe>}
work=$(mktemp -d)
pids=()
namespaces=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    for ns in "${namespaces[@]}"; do ip netns delete "$ns" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() { # name, expected, actual
    if [[ "$2" != "$3" ]]; then
        printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}
have() { command -v "$1" > /dev/null 2>&1; }

check "url parse" $'http\nexample.com\n8080\na/b/\nx=1' "$("$probe" url parse 'HTTP://Example.COM:8080/a/b/?x=1')"
check "url parse error" "norix_probe url: Malformed URL" "$("$probe" url parse 'http://host/#x' 2>&1)"
check "url encode" "a%20b%2f%c3%a9" "$("$probe" url encode $'a b/\xc3\xa9')"
check "url encode plus" "a+b%2f%c3%a9" "$("$probe" url encode $'a b/\xc3\xa9' --plus)"
check "addr describe" "127.0.0.1:80" "$("$probe" addr describe 127.1 80)"
check "addr describe v6" "::1:8080" "$("$probe" addr describe ::1 8080 --v6)"

# Our server, on a port the system picks.
"$probe" http-serve --port 0 > "$work/port" 2> "$work/serve.err" &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(head -1 "$work/port")
if [[ -z "$port" ]]; then
    echo "FAIL http-serve printed no port"; cat "$work/serve.err"; exit 1
fi
url="http://127.0.0.1:$port"

if have curl; then
    check "curl status" "200 hello" "$(curl -s -m 5 -w '%{http_code} ' -o "$work/b" "$url/status"; cat "$work/b")"
    check "curl echo" "abc" "$(curl -s -m 5 --data-binary abc "$url/echo")"
    check "curl post only" "405" "$(curl -s -m 5 -o /dev/null -w '%{http_code}' "$url/post")"
    check "curl post" "posted 3" "$(curl -s -m 5 -d xyz "$url/post")"
    check "curl throw" "500 Unexpected error: handler refused" \
        "$(curl -s -m 5 -w '%{http_code} ' -o "$work/b" "$url/throw"; cat "$work/b")"
    check "curl missing" "404" "$(curl -s -m 5 -o /dev/null -w '%{http_code}' "$url/nothing")"
    check "curl length header" "Content-Length: 5" "$(curl -s -m 5 -D - -o /dev/null "$url/status" | tr -d '\r' | grep -i '^content-length')"
fi
if have nc; then
    check "nc PUT" "HTTP/1.1 405 Method Not Allowed" \
        "$(printf 'PUT /status HTTP/1.1\r\n\r\n' | nc -w 5 127.0.0.1 "$port" | head -1 | tr -d '\r')"
    # The byte after the method's text is skipped, whatever it is: GETX asks for " /status".
    check "nc GETX" "HTTP/1.1 404 Not Found" \
        "$(printf 'GETX /status HTTP/1.0\r\n\r\n' | nc -w 5 127.0.0.1 "$port" | head -1 | tr -d '\r')"
    check "nc bad version" "HTTP/1.1 400 Bad Request" \
        "$(printf 'GET /status HTTP/9\r\n\r\n' | nc -w 5 127.0.0.1 "$port" | head -1 | tr -d '\r')"
    check "nc silent client" "HTTP/1.1 500 Internal Server Error" "$(nc -w 5 -d 127.0.0.1 "$port" < /dev/null | head -1 | tr -d '\r')"
fi
check "http-get ours" "hello" "$("$probe" http-get "$url/status" --timeout 5000 2> /dev/null)"
check "http-post ours" "hello there" "$("$probe" http-post "$url/echo" 'hello there' --timeout 5000)"
# The answer is text: a byte-order mark at its start is not part of it.
check "http-post byte-order mark" "hello there" "$("$probe" http-post "$url/echo" $'\xef\xbb\xbfhello there' --timeout 5000)"
out=$("$probe" http-post "$url/nothing" x --timeout 5000 2>&1); rc=$?
# An error status is an answer: its (empty) text is printed.
check "http-post error page" "0 " "$rc $out"
"$probe" http-get "$url/nothing" --timeout 5000 > /dev/null 2>&1
check "http-get 404 status" "1" "$?"

# Our client against another server on loopback.
if have python3; then
    mkdir "$work/site" && printf 'static file' > "$work/site/f.txt"
    (cd "$work/site" && exec python3 -m http.server --bind 127.0.0.1 0 > "$work/py.out" 2>&1) &
    pids+=($!)
    for _ in $(seq 50); do grep -q 'port' "$work/py.out" 2> /dev/null && break; sleep 0.1; done
    pyport=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/py.out" | head -1)
    if [[ -n "$pyport" ]]; then
        check "http-get python" "static file" "$("$probe" http-get "http://127.0.0.1:$pyport/f.txt" --timeout 5000 2> /dev/null)"
        "$probe" http-get "http://127.0.0.1:$pyport/missing" --timeout 5000 > /dev/null 2> "$work/err"
        check "http-get python 404" "status 404" "$(cat "$work/err")"
    else
        echo "FAIL python3 -m http.server did not start"; failures=$((failures + 1))
    fi
fi

# Broadcast between two namespaces joined by a veth pair.
tag=n24$$
if have ip && have python3 && ip netns add "${tag}a" 2> /dev/null; then
    namespaces+=("${tag}a")
    if ip netns add "${tag}b" && namespaces+=("${tag}b") &&
        ip link add "${tag}x" type veth peer name "${tag}y" &&
        ip link set "${tag}x" netns "${tag}a" && ip link set "${tag}y" netns "${tag}b" &&
        ip -n "${tag}a" addr add 10.77.0.1/24 broadcast 10.77.0.255 dev "${tag}x" &&
        ip -n "${tag}b" addr add 10.77.0.2/24 broadcast 10.77.0.255 dev "${tag}y" &&
        ip -n "${tag}a" link set "${tag}x" up && ip -n "${tag}b" link set "${tag}y" up &&
        ip -n "${tag}a" link set lo up && ip -n "${tag}b" link set lo up; then
        # Answers one datagram with "pong " and what it got, then ends.
        ip netns exec "${tag}b" timeout 10 python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 47624))
data, sender = s.recvfrom(512)
s.sendto(b"pong " + data, sender)
' &
        pids+=($!)
        # The answerer must be bound before the one datagram goes out: a
        # loaded machine can take longer than any fixed pause to start it.
        for _ in $(seq 100); do
            ip netns exec "${tag}b" ss -Hlun 'sport = :47624' 2> /dev/null | grep -q . && break
            sleep 0.1
        done
        out=$(ip netns exec "${tag}a" timeout 20 "$probe" broadcast --port 47624 --data ping --cycle 2000 2>&1)
        check "broadcast reply with sender" "10.77.0.2:47624 pong ping" "$(grep pong <<< "$out")"
    else
        echo "SKIP broadcast: a veth pair between namespaces cannot be made here"
    fi
else
    echo "SKIP broadcast: network namespaces cannot be made here"
fi

kill "${pids[0]}"
wait "${pids[0]}"
check "http-serve stops cleanly" "0" "$?"
pids=("${pids[@]:1}")
check "http-serve no errors" "" "$(cat "$work/serve.err")"

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all net verb checks passed"
