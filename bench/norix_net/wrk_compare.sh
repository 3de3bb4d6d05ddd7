#!/usr/bin/env bash
# Requests per second and p99 latency of our HTTP server against Debian's
# nginx, both serving the 5-byte body "hello" on /status on loopback, with 1, 8
# and 64 connections; without keep-alive for both (our server closes every
# connection) and with keep-alive for nginx. Both run in one run on the same
# machine, so the ratio is what counts (target: 0.9 or more at 64 and 256
# connections without keep-alive). Each row runs ROUNDS times (default 2),
# ours and nginx in turn. Before timing both must answer the same body; a
# run with a non-2xx answer fails. With a baseline probe (an earlier build)
# its server is measured in the same run, each row beside ours.
#   [ROUNDS=n] bench/norix_net/wrk_compare.sh <norix_probe> [seconds per run, default 5] [baseline norix_probe]
# Needs wrk and nginx (scripts/install-deps --bench). nginx runs as our own
# instance with a configuration in a temporary folder, never the system one.
set -euo pipefail
probe=${1:?usage: wrk_compare.sh <norix_probe> [seconds] [baseline norix_probe]}
duration=${2:-5}
baseline=${3:-}
rounds=${ROUNDS:-2}
command -v wrk > /dev/null || { echo "wrk is missing (scripts/install-deps --bench)"; exit 2; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$nginx" ]] || { echo "nginx is missing (scripts/install-deps --bench)"; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# serve <probe> <name>: starts its server (stdout: the port) in the background
serve() {
    "$1" http-serve --port 0 > "$work/$2.port" 2> "$work/$2.stderr" &
    pids+=($!)
    for _ in $(seq 50); do [[ -s "$work/$2.port" ]] && break; sleep 0.1; done
}
serve "$probe" ours
ours=$(head -1 "$work/ours.port")
if [[ -n "$baseline" ]]; then
    serve "$baseline" before
    before=$(head -1 "$work/before.port")
fi

nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" << CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    default_type text/plain;
    server {
        listen 127.0.0.1:$nginx_port;
        location = /status { return 200 "hello"; }
    }
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" 2> "$work/nginx.stderr" &
pids+=($!)
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/status" && break; sleep 0.1; done

# wrk URL connections [extra arguments] -> "requests/s p99"
measure() {
    local url=$1 connections=$2
    shift 2
    local threads=$((connections < 2 ? 1 : 2))
    wrk -t"$threads" -c"$connections" -d"${duration}s" --latency "$@" "$url" > "$work/wrk.out" 2>&1 || true
    if grep -q "Non-2xx" "$work/wrk.out"; then
        echo "$url answered other than 2xx:" >&2
        cat "$work/wrk.out" >&2
        touch "$work/non2xx"
    fi
    local rps p99
    rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")
    p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.out")
    echo "${rps:-0} ${p99:-n/a}"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "%.2f" : "n/a"), a / b }'; }

# The same work: both answer "hello".
for port in "$ours" "$nginx_port" ${before:+"$before"}; do
    body=$(curl -s "http://127.0.0.1:$port/status")
    [[ "$body" == "hello" ]] || { echo "port $port answered \"$body\", not hello" >&2; exit 1; }
done
echo "load before: $(cat /proc/loadavg)"
if [[ -n "$baseline" ]]; then
    printf '%-12s %-5s %14s %10s %14s %10s %14s %10s %8s %8s\n' "keep-alive" "conns" "before req/s" "before p99" \
        "ours req/s" "ours p99" "nginx req/s" "nginx p99" "ours/ng" "ours/bef"
else
    printf '%-12s %-5s %14s %10s %14s %10s %8s\n' "keep-alive" "conns" "ours req/s" "ours p99" "nginx req/s" "nginx p99" "ratio"
fi
for connections in 1 8 64 256; do
  for ((round = 1; round <= rounds; ++round)); do
    if [[ -n "$baseline" ]]; then
        read -r bef_rps bef_p99 < <(measure "http://127.0.0.1:$before/status" "$connections" -H "Connection: close")
    fi
    read -r our_rps our_p99 < <(measure "http://127.0.0.1:$ours/status" "$connections" -H "Connection: close")
    read -r ng_rps ng_p99 < <(measure "http://127.0.0.1:$nginx_port/status" "$connections" -H "Connection: close")
    if [[ -n "$baseline" ]]; then
        printf '%-12s %-5s %14s %10s %14s %10s %14s %10s %8s %8s\n' "no" "$connections" "$bef_rps" "$bef_p99" \
            "$our_rps" "$our_p99" "$ng_rps" "$ng_p99" "$(ratio "$our_rps" "$ng_rps")" "$(ratio "$our_rps" "$bef_rps")"
    else
        printf '%-12s %-5s %14s %10s %14s %10s %8s\n' "no" "$connections" "$our_rps" "$our_p99" "$ng_rps" "$ng_p99" \
            "$(ratio "$our_rps" "$ng_rps")"
    fi
  done
done
for connections in 1 8 64; do
    read -r ng_rps ng_p99 < <(measure "http://127.0.0.1:$nginx_port/status" "$connections")
    printf '%-12s %-5s %14s %10s %14s %10s %8s\n' "yes" "$connections" "(none)" "-" "$ng_rps" "$ng_p99" "-"
done
echo "load after: $(cat /proc/loadavg)"
[[ ! -e "$work/non2xx" ]] || { echo "a run answered other than 2xx" >&2; exit 1; }
