#!/usr/bin/env bash
# A nightly `bookdownload update --all` over a shelf of books, run by hand
# (not in CI):
#   bench/update-all.sh                       50 books of 20 chapters, 5 grow by 5
#   BOOKS=200 GROWN=20 BUILD=0 bench/update-all.sh
#   BUILD_DIR=/work/main/build-h2 BUILD=0 bench/update-all.sh   a program built already
#
# nginx serves BOOKS static books for the built-in channel at 127.0.0.1:PORT
# (book NN: its chapter list at /NN/index.html, its chapters at /NN/<i>.html,
# the pages of bench_make_site's book). The script downloads every book into
# one books folder with `bookdownload --dir`, lets GROWN of them grow by MORE
# chapters (their lists name more), empties nginx's access log and runs
# `bookdownload --site http://127.0.0.1:PORT/ --dir BOOKS update --all`; then
# once more with nothing new. From the access log it counts the chapter-list
# requests (one a book: BOOKS), the chapter requests (the new chapters only:
# GROWN x MORE, then 0) and any other request (none: every book has its
# record, so no search), prints them with the time taken and the exit
# status, and checks every book byte for byte against the site's text.
#
# Needs nginx and timeout. Builds bookdownload and bench_make_site
# (Release) in build-b, or BUILD_DIR; everything it writes stays in
# bench/out/update-all/. nginx and every run stop by themselves after LIFETIME s.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="${BUILD_DIR:-$root/build-b}"
books="${BOOKS:-50}"
chapters="${CHAPTERS:-20}"
grown="${GROWN:-5}"
more="${MORE:-5}"
sizes=("$chapters" "$((chapters + more))")
lifetime="${LIFETIME:-600}"

source "$here/common.sh"
require_tools cmake nginx timeout cmp
((grown <= books)) || { echo "GROWN ($grown) is more than BOOKS ($books)" >&2; exit 2; }
mkdir -p "$out"
work="$out/update-all"
rm -rf "$work"
mkdir -p "$work"

if [[ "${BUILD:-1}" != 0 ]]; then
  echo "== build (Release, $build)"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    >"$work/cmake.log" 2>&1 || { tail -40 "$work/cmake.log"; exit 1; }
  cmake --build "$build" -j2 --target bookdownload bench_make_site >>"$work/cmake.log" 2>&1 ||
    { tail -40 "$work/cmake.log"; exit 1; }
fi
program="$build/bookdownload/bookdownload"
make_sites

# ---- the shelf's site: book NN is bench_make_site's book under /NN/, its
# chapter pages linked from the site of CHAPTERS + MORE chapters (the first
# CHAPTERS of both are the same pages); its list names CHAPTERS of them.
www="$work/www"
book_id() { printf '%02d' "$1"; }
# list_book K SIZE: book K's chapter list, naming the first SIZE chapters.
list_book() {
  local id
  id="$(book_id "$1")"
  sed "s|href=\"book/|href=\"$id/|g" "$out/site-$2/www/book/index.html" >"$www/$id/index.html.new"
  mv "$www/$id/index.html.new" "$www/$id/index.html"
}
for ((k = 0; k < books; ++k)); do
  id="$(book_id "$k")"
  mkdir -p "$www/$id"
  for ((i = 0; i < chapters + more; ++i)); do
    ln -s "$out/site-$((chapters + more))/www/book/$i.html" "$www/$id/$i.html"
  done
  list_book "$k" "$chapters"
done
# The books that grow, spread over the shelf.
grown_books=()
for ((g = 0; g < grown; ++g)); do grown_books+=($((g * books / grown + books / grown / 2))); done

# ---- nginx on a free port, logging each request's status and address;
# stopped on exit, and by a watchdog after $lifetime should this script be killed
prefix="$work/nginx"
mkdir -p "$prefix/logs" "$prefix/temp"
nginx_pid=""
watchdog=""
finish() {
  stop_nginx
  [[ -z "$watchdog" ]] || kill "$watchdog" 2>/dev/null || true
}
trap finish EXIT
trap 'exit 130' INT TERM
start_nginx_on_free_port "log_format status_uri '\$status \$request_uri';" \
  "access_log $prefix/logs/access.log status_uri; location / { root $www; }"
watch_nginx "$lifetime"
site="http://127.0.0.1:$nginx_port/"
shelf="$work/books"
mkdir -p "$shelf"
echo "== nginx (pid $nginx_pid) on $site: $books books of $chapters chapters"

# ---- every book downloaded once
begin="$(date +%s.%N)"
for ((k = 0; k < books; ++k)); do
  id="$(book_id "$k")"
  timeout "$lifetime" "$program" --site "$site" --dir "$shelf" download "书$id" "${site}$id/index.html" \
    >"$work/download.log" 2>&1 || { echo "download of 书$id failed:" >&2; tail "$work/download.log" >&2; exit 1; }
done
end="$(date +%s.%N)"
awk -v b="$begin" -v e="$end" -v n="$books" 'BEGIN { printf "downloaded %d books, one command each: %.2f s\n", n, e - b }'

# whole_books: how many books are byte for byte the site's text now.
whole_books() {
  local k id size whole=0
  for ((k = 0; k < books; ++k)); do
    id="$(book_id "$k")"
    size="$chapters"
    [[ " ${grown_books[*]} " == *" $k "* ]] && size=$((chapters + more))
    cmp -s "$shelf/书$id/书$id.txt" "$out/site-$size/expected.txt" && whole=$((whole + 1))
  done
  echo "$whole"
}

# update_all NAME EXPECTED_CHAPTERS: one `update --all`, its figures from nginx's log.
update_all() {
  local name="$1" expected="$2" status=0 begin end lists chapter_requests others
  : >"$prefix/logs/access.log"
  begin="$(date +%s.%N)"
  timeout "$lifetime" "$program" --site "$site" --dir "$shelf" update --all \
    >"$work/update-all.log" 2>"$work/update-all-stderr.log" || status=$?
  end="$(date +%s.%N)"
  lists="$(grep -Ec ' /[0-9]+/index\.html$' "$prefix/logs/access.log" || true)"
  chapter_requests="$(grep -Ec ' /[0-9]+/[0-9]+\.html$' "$prefix/logs/access.log" || true)"
  others="$(($(wc -l <"$prefix/logs/access.log") - lists - chapter_requests))"
  printf '| %-28s | %6d | %5d (%s) | %8d (%s) | %6d | %7.2f | %6d | %5d / %d |\n' "$name" \
    "$status" "$lists" "$([[ $lists == "$books" ]] && echo ok || echo "NOT $books")" \
    "$chapter_requests" "$([[ $chapter_requests == "$expected" ]] && echo ok || echo "NOT $expected")" \
    "$others" "$(awk -v b="$begin" -v e="$end" 'BEGIN { print e - b }')" \
    "$(grep -c '：下载完成' "$work/update-all.log" || true)" "$(whole_books)" "$books"
}

for k in "${grown_books[@]}"; do list_book "$k" "$((chapters + more))"; done
echo "grown: ${#grown_books[@]} books (${grown_books[*]}) by $more chapters each"
echo
printf '| %-28s | %6s | %10s | %13s | %6s | %7s | %6s | %9s |\n' "update --all" status \
  "list req." "chapter req." other seconds done whole
echo "|------------------------------|-------:|-----------:|--------------:|-------:|--------:|-------:|----------:|"
update_all "after $grown of $books grew" "$((grown * more))"
update_all "with nothing new" 0
echo
echo "last run's lines: $work/update-all.log"
