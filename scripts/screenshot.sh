#!/usr/bin/env bash
# Shows the window on a virtual X display (Xvfb), against the demo site, and
# saves pictures of it:
#   scripts/screenshot.sh                       both pictures below
#   scripts/screenshot.sh OUTPUT.png [TITLE]    the hits of a search (default docs/screenshot.png, 青云)
#   scripts/screenshot.sh --download [OUTPUT.png [TITLE]]
#                                               mid-download (default docs/screenshot-download.png)
#   scripts/screenshot.sh --limited [OUTPUT.png [TITLE]]
#                                               while a rate-limited site asks the download to
#                                               wait (default docs/screenshot-rate-limit.png):
#                                               the demo site behind nginx's limit_req
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh" build

# picture [--download] OUTPUT TITLE
picture() {
  local mode=()
  if [ "$1" = --download ]; then mode=(--download); shift; fi
  if [ "$1" = --limited ]; then mode=(--limited "$2"); shift 2; fi
  local output
  output=$(realpath -m "$1")
  mkdir -p "$(dirname "$output")"
  # The X11 platform, not offscreen: the point is to see what a real display shows.
  QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
    "$root/build/tests/window/bookdownload_screenshot" "${mode[@]}" "$output" "$2"
  echo "Saved $output"
}

# The demo site behind nginx's own rate limiter (5 requests a second, burst
# 2, refused with 429 and Retry-After: 3), both stopped when the picture is taken.
limited_picture() {
  local output=$1 title=$2 work port demo_port
  work=$(mktemp -d)
  demo_port=$((20000 + RANDOM % 5000))
  port=$((25000 + RANDOM % 5000))
  "$root/build/tests/demo_site" "$demo_port" >"$work/demo.log" 2>&1 &
  local demo_pid=$!
  mkdir -p "$work/logs" "$work/temp"
  cat >"$work/nginx.conf" <<CONF
$([ "$(id -u)" -eq 0 ] && echo "user $(id -un) $(id -gn);")
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/temp;
  proxy_temp_path $work/temp;
  limit_req_zone \$binary_remote_addr zone=site:1m rate=5r/s;
  server {
    listen 127.0.0.1:$port;
    limit_req zone=site burst=2 nodelay;
    limit_req_status 429;
    error_page 429 @slow_down;
    location @slow_down { add_header Retry-After 3 always; return 429; }
    location / { proxy_pass http://127.0.0.1:$demo_port; }
  }
}
CONF
  nginx -p "$work" -e "$work/logs/error.log" -c "$work/nginx.conf" &
  local nginx_pid=$!
  # shellcheck disable=SC2064
  trap "kill $demo_pid $nginx_pid 2>/dev/null; wait 2>/dev/null; rm -rf '$work'" RETURN
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null && break
    sleep 0.1
  done
  sleep 1.2  # the probes took nothing from the limit; let it refill anyway
  picture --limited "http://127.0.0.1:$port/" "$output" "$title"
}

case "${1:-}" in
  "")
    picture "$root/docs/screenshot.png" 青云
    picture --download "$root/docs/screenshot-download.png" 青云
    ;;
  --download) picture --download "${2:-$root/docs/screenshot-download.png}" "${3:-青云}" ;;
  --limited) limited_picture "${2:-$root/docs/screenshot-rate-limit.png}" "${3:-青云}" ;;
  *) picture "$1" "${2:-青云}" ;;
esac
