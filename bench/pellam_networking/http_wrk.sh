#!/bin/sh
# wrk against pellam_httpd and Debian's nginx serving the same files on
# 127.0.0.1, nginx as it is deployed (4 workers, sendfile and tcp_nopush on):
# a 512-byte file at 1, 8 and 64 connections, keep-alive on and off, a
# 64 KiB file at 64 connections and a 1 MiB file at 1, 64 and 256
# connections with keep-alive. Each row runs ours, then nginx, ROUNDS times
# in turn; requests per second and p99 of each round side by side, with the
# ratio (target: 0.9 or more on every row). Before timing, both must serve
# every file byte for byte; a run with a non-2xx answer fails. Then curl in
# a loop, for comparison with the client pool figure of http_client_bench.
# Usage: bench/pellam_networking/http_wrk.sh BUILD_DIR [seconds] [rounds]
set -e
BUILD=${1:?build directory}
SECS=${2:-5}
ROUNDS=${3:-2}
T=$(mktemp -d)
trap 'kill $HTTPD_PID $NGINX_PID 2>/dev/null; rm -rf "$T"' EXIT
mkdir -p "$T/www" "$T/nginx/tmp"
head -c 512 /dev/urandom | base64 -w 0 | head -c 512 > "$T/www/small.txt"
head -c 65536 /dev/urandom > "$T/www/mid.bin"
head -c 1048576 /dev/urandom > "$T/www/large.bin"
chmod 755 "$T" "$T/www"; chmod 644 "$T/www/"*
"$BUILD/pellam_networking/pellam_httpd" --root "$T/www" > "$T/httpd.port" &
HTTPD_PID=$!
NPORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
cat > "$T/nginx/nginx.conf" <<CONF
daemon off; pid $T/nginx/nginx.pid; error_log $T/nginx/error.log; worker_processes 4;
events { worker_connections 1024; }
http { access_log off; client_body_temp_path $T/nginx/tmp; proxy_temp_path $T/nginx/tmp;
  fastcgi_temp_path $T/nginx/tmp; uwsgi_temp_path $T/nginx/tmp; scgi_temp_path $T/nginx/tmp;
  sendfile on; tcp_nopush on;
  server { listen 127.0.0.1:$NPORT; root $T/www; } }
CONF
/usr/sbin/nginx -p "$T/nginx" -c "$T/nginx/nginx.conf" &
NGINX_PID=$!
sleep 1
PPORT=$(head -1 "$T/httpd.port")
echo "load before: $(cat /proc/loadavg)"
# The same work: both serve every file as it is on disk.
for f in small.txt mid.bin large.bin; do
  for port in $PPORT $NPORT; do
    curl -s -o "$T/got" "http://127.0.0.1:$port/$f"
    cmp -s "$T/got" "$T/www/$f" || { echo "port $port served $f wrongly" >&2; exit 1; }
  done
done
run() { # url conns extra-header -> "rps p99"
  out=$(wrk -t$(( $2 < 4 ? $2 : 4 )) -c"$2" -d"${SECS}s" --latency $3 "$1" 2>&1)
  if echo "$out" | grep -q "Non-2xx"; then echo "$1 answered other than 2xx:" >&2; echo "$out" >&2; exit 1; fi
  rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
  p99=$(echo "$out" | awk '$1=="99%" {print $2}')
  echo "${rps:-0} ${p99:-n/a}"
}
short=0
row() { # file keepalive conns extra-header
  r=1
  while [ $r -le "$ROUNDS" ]; do
    set -- "$1" "$2" "$3" "$4" $(run "http://127.0.0.1:$PPORT/$1" $3 "$4"); a=$5; ap=$6
    set -- "$1" "$2" "$3" "$4" $(run "http://127.0.0.1:$NPORT/$1" $3 "$4"); b=$5; bp=$6
    ratio=$(echo "$a $b" | awk '{printf "%.2f", ($2 > 0 ? $1 / $2 : 0)}')
    printf "%-10s %-10s %-6s %-6s %12s %10s %12s %10s %7s\n" $1 $2 $3 $r "$a" "$ap" "$b" "$bp" "$ratio"
    awk -v x="$ratio" 'BEGIN { exit !(x < 0.9) }' && short=$((short + 1))
    r=$((r + 1))
  done
}
printf "%-10s %-10s %-6s %-6s %12s %10s %12s %10s %7s\n" file keepalive conns round httpd_rps httpd_p99 nginx_rps nginx_p99 ratio
for ka in on off; do
  H=""; [ $ka = off ] && H="-H Connection:close"
  for c in 1 8 64; do row small.txt $ka $c "$H"; done
done
row mid.bin on 64 ""
for c in 1 64 256; do row large.bin on $c ""; done
echo "load after: $(cat /proc/loadavg)"
echo "rounds under 0.9: $short"
N=500
start=$(date +%s.%N)
i=0; while [ $i -lt $N ]; do curl -s -o /dev/null "http://127.0.0.1:$PPORT/small.txt"; i=$((i+1)); done
end=$(date +%s.%N)
echo "curl loop: $(echo "$start $end $N" | awk '{printf "%.0f", $3/($2-$1)}') requests/s (compare with http_client_bench)"
