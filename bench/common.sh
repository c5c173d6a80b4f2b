# Sourced by the benchmark scripts; uses their $root, $out, $build, $sizes and $prefix.

# require_tools TOOL...: stops the script, naming the first tool missing from PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is needed: scripts/setup.sh installs it" >&2; exit 1; }
  done
}

# build_bench_programs [TARGET...]: the Release build of the targets (default
# bench_make_site and bench_start) in $build, unless BUILD=0.
build_bench_programs() {
  local targets=("$@")
  ((${#targets[@]})) || targets=(bench_make_site bench_start)
  if [[ "${BUILD:-1}" != 0 ]]; then
    echo "== build (Release, $build)"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBOOKSPIDER_BUILD_GUI=OFF \
      -DBUILD_TESTING=ON >"$out/cmake.log" 2>&1 || { cat "$out/cmake.log"; exit 1; }
    cmake --build "$build" -j2 --target "${targets[@]}" >>"$out/cmake.log" 2>&1 ||
      { tail -40 "$out/cmake.log"; exit 1; }
  fi
}

# A static site per size in $sizes under $out/site-N, each reused while it is
# newer than the generator that wrote it, read once into the page cache.
make_sites() {
  local make_site="$build/bench/bench_make_site" n site
  echo "== sites"
  for n in "${sizes[@]}"; do
    site="$out/site-$n"
    if [[ ! -f "$site/expected.txt" || "$make_site" -nt "$site/expected.txt" ]]; then
      rm -rf "$site"
      "$make_site" "$site" "$n"
    fi
    echo "site-$n: $n chapters, $(du -sh "$site/www" | cut -f1)"
    cat "$site"/www/book/*.html >/dev/null
  done
}

# write_nginx_conf ADDRESS:PORT [HTTP_LINES [SERVER_LINES]]: $prefix/nginx.conf
# for a static server of $out, with extra lines in its http and server blocks.
write_nginx_conf() {
  local listen="$1" http_lines="${2:-}" server_lines="${3:-}"
  # nginx started by root drops to "nobody", which may not read the work tree.
  local user_line=""
  if [[ $EUID -eq 0 ]]; then user_line="user $(id -un) $(id -gn);"; fi
  cat >"$prefix/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes ${NGINX_WORKERS:-auto};
worker_rlimit_nofile 16384;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log warn;
events {
  worker_connections 4096;
  multi_accept on;
  use epoll;
}
http {
  default_type text/html;
  access_log off;
  $http_lines
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $prefix/temp/client_body;
  proxy_temp_path $prefix/temp/proxy;
  fastcgi_temp_path $prefix/temp/fastcgi;
  uwsgi_temp_path $prefix/temp/uwsgi;
  scgi_temp_path $prefix/temp/scgi;
  server {
    listen $listen backlog=4096;
    root $out;
    $server_lines
  }
}
CONF
}

# rate_limit_lines RATE VARIANT: sets $limit_http_lines and $limit_server_lines
# for write_nginx_conf: nginx's own limiter at RATE requests a second (burst
# half of it, nodelay) answering what is over it with VARIANT, "429" (with
# Retry-After: 1) or "503" (no Retry-After), and a log of each answer's status
# in $prefix/logs/access.log.
rate_limit_lines() {
  local rate="$1" variant="$2"
  limit_http_lines="limit_req_zone \$binary_remote_addr zone=site:1m rate=${rate}r/s;
  log_format status_only '\$status';"
  limit_server_lines="limit_req zone=site burst=$((rate / 2)) nodelay;
    limit_req_status $variant;
    access_log $prefix/logs/access.log status_only;"
  if [[ "$variant" == 429 ]]; then
    limit_server_lines+="
    error_page 429 @slow_down;
    location @slow_down { add_header Retry-After 1 always; return 429; }"
  fi
}

# Stops the nginx started as $nginx_pid, if it still runs.
stop_nginx() {
  if [[ -n "${nginx_pid:-}" ]] && kill -0 "$nginx_pid" 2>/dev/null; then
    kill -QUIT "$nginx_pid"
    wait "$nginx_pid" 2>/dev/null || true
  fi
  nginx_pid=""
}

# start_nginx_on_free_port [HTTP_LINES [SERVER_LINES]]: nginx with
# write_nginx_conf's configuration on a free port of 127.0.0.1, stopped by
# stop_nginx; sets $nginx_pid and $nginx_port, and returns once it accepts
# connections (a connection only: a request would count against a limiter).
start_nginx_on_free_port() {
  local attempt port
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 10000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    write_nginx_conf "127.0.0.1:$port" "$@"
    nginx -p "$prefix" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 50); do
      kill -0 "$nginx_pid" 2>/dev/null || break
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        nginx_port="$port"
        return 0
      fi
      sleep 0.1
    done
    stop_nginx
  done
  echo "nginx did not start; see $prefix/logs/error.log" >&2
  exit 1
}

# watch_nginx SECONDS: stops nginx after SECONDS should this script be killed
# before it stops nginx itself; sets $watchdog, the watcher's pid.
watch_nginx() {
  local lifetime="$1" script_pid=$$
  (
    for ((waited = 0; waited < lifetime; waited += 5)); do
      sleep 5
      kill -0 "$script_pid" 2>/dev/null || break
    done
    kill -QUIT "$nginx_pid"
  ) >/dev/null 2>&1 &
  watchdog=$!
}

# serve_book_site NAME: the static site of $chapters chapters ($out/site-N)
# behind nginx on a free port, its files under $out/nginx-NAME, stopped on
# exit and by a watchdog after $lifetime should the script be killed. Sets
# $site and $book_url, and $channel: the built-in channel's file at that
# site with no other address, written into $work.
serve_book_site() {
  prefix="$out/nginx-$1"
  mkdir -p "$prefix/logs" "$prefix/temp"
  nginx_pid=""
  watchdog=""
  trap 'stop_nginx; [[ -z "$watchdog" ]] || kill "$watchdog" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM
  start_nginx_on_free_port "" "location / { root $out/site-$chapters/www; }"
  watch_nginx "$lifetime"
  site="http://127.0.0.1:$nginx_port/"
  book_url="${site}book/index.html"
  echo "== nginx (pid $nginx_pid) on $site: $chapters chapters"
  channel="$work/biquge-local.toml"
  sed -e "s|^root = .*|root = \"$site\"|" -e 's|^mirrors = .*|mirrors = []|' \
    "$root/channels/biquge.toml" >"$channel"
}

# now: seconds since the epoch, with nanoseconds. settle: the page cache
# written out and a moment's quiet between two timed runs.
now() { date +%s.%N; }
settle() {
  sync
  sleep "${SETTLE_SECONDS:-1}"
}
