#!/bin/sh
# wrk against pellam_httpd and Debian's nginx serving the same files on
# 127.0.0.1: a small file at 1, 8 and 64 connections, keep-alive on and off,
# and a 1 MiB file at 1, 64 and 256 connections with keep-alive; requests
# per second and p99 side by side, with the ratio (the 1 MiB rows should
# reach 0.8). Then curl in a loop, for comparison with the client pool
# figure of http_client_bench.
# Usage: bench/pellam_networking/http_wrk.sh BUILD_DIR [seconds]
set -e
BUILD=${1:?build directory}
SECS=${2:-5}
T=$(mktemp -d)
trap 'kill $HTTPD_PID $NGINX_PID 2>/dev/null; rm -rf "$T"' EXIT
mkdir -p "$T/www" "$T/nginx/tmp"
head -c 512 /dev/urandom | base64 > "$T/www/small.txt"
head -c 1048576 /dev/urandom > "$T/www/large.bin"
chmod 755 "$T" "$T/www"; chmod 644 "$T/www/small.txt" "$T/www/large.bin"
"$BUILD/pellam_networking/pellam_httpd" --root "$T/www" > "$T/httpd.port" &
HTTPD_PID=$!
NPORT=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
cat > "$T/nginx/nginx.conf" <<CONF
daemon off; pid $T/nginx/nginx.pid; error_log $T/nginx/error.log; worker_processes 4;
events { worker_connections 1024; }
http { access_log off; client_body_temp_path $T/nginx/tmp; proxy_temp_path $T/nginx/tmp;
  fastcgi_temp_path $T/nginx/tmp; uwsgi_temp_path $T/nginx/tmp; scgi_temp_path $T/nginx/tmp;
  server { listen 127.0.0.1:$NPORT; root $T/www; } }
CONF
/usr/sbin/nginx -p "$T/nginx" -c "$T/nginx/nginx.conf" &
NGINX_PID=$!
sleep 1
PPORT=$(head -1 "$T/httpd.port")
run() { # url conns extra-header -> "rps p99"
  out=$(wrk -t$(( $2 < 4 ? $2 : 4 )) -c"$2" -d"${SECS}s" --latency $3 "$1" 2>&1)
  rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
  p99=$(echo "$out" | awk '$1=="99%" {print $2}')
  echo "$rps $p99"
}
row() { # file keepalive conns extra-header
  set -- "$1" "$2" "$3" "$4" $(run "http://127.0.0.1:$PPORT/$1" $3 "$4"); a=$5; ap=$6
  set -- "$1" "$2" "$3" "$4" $(run "http://127.0.0.1:$NPORT/$1" $3 "$4"); b=$5; bp=$6
  printf "%-10s %-10s %-6s %12s %10s %12s %10s %7.2f\n" $1 $2 $3 "$a" "$ap" "$b" "$bp" "$(echo "$a $b" | awk '{print $1/$2}')"
}
printf "%-10s %-10s %-6s %12s %10s %12s %10s %7s\n" file keepalive conns httpd_rps httpd_p99 nginx_rps nginx_p99 ratio
for ka in on off; do
  H=""; [ $ka = off ] && H="-H Connection:close"
  for c in 1 8 64; do row small.txt $ka $c "$H"; done
done
for c in 1 64 256; do row large.bin on $c ""; done
N=500
start=$(date +%s.%N)
i=0; while [ $i -lt $N ]; do curl -s -o /dev/null "http://127.0.0.1:$PPORT/small.txt"; i=$((i+1)); done
end=$(date +%s.%N)
echo "curl loop: $(echo "$start $end $N" | awk '{printf "%.0f", $3/($2-$1)}') requests/s (compare with http_client_bench)"
