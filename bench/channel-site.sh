#!/usr/bin/env bash
# A whole book from a site described by a channel file, run by hand (not in CI):
#   bench/channel-site.sh                       2,000 chapters, the channel's cap at 200 requests/s
#   CHAPTERS=300 RATE=100 bench/channel-site.sh
#   BUILD=0 bench/channel-site.sh               reuse the programs built last time
#   REFUSALS=0 bench/channel-site.sh            the same site without refusal pages
#
# Serves the GBK test site (tests/support/channel_site.cpp, the program
# channel_site) on 127.0.0.1 with everything on: every page in GBK, each
# chapter over 2 or 3 pages whose last "下一页" leads to the next chapter,
# the chapter list over 5 pages, advertising lines in the text, and the first
# answer of 1 chapter page in 20 a 200 page saying "访问过于频繁，请稍后再试".
# Downloads the book with `bookdownload download --channel FILE TITLE` (the
# title searched for in GBK), checks it byte for byte against the site's
# text and that no advertising line and no refusal text is in it, and
# prints the requests the site saw by kind, the wall time, the time the
# channel's cap allows (requests / requests_per_second), and whether the
# wall time is within 1.3 x that + 10 s.
#
# Builds bookdownload and channel_site (Release) in build-b, or in BUILD_DIR;
# everything it writes stays in bench/out/channel-site/.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${BUILD_DIR:-$root/build-b}"
out="$here/out/channel-site"
chapters="${CHAPTERS:-2000}"
rate="${RATE:-200}"
# The site and the download each stop by themselves after this long.
lifetime="${LIFETIME:-1800}"

source "$here/common.sh"
require_tools cmake cmp grep awk timeout
mkdir -p "$out"

if [[ "${BUILD:-1}" != 0 ]]; then
  echo "== build (Release, $build)"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >"$out/cmake.log" 2>&1 ||
    { cat "$out/cmake.log"; exit 1; }
  cmake --build "$build" -j2 --target bookdownload channel_site >>"$out/cmake.log" 2>&1 ||
    { tail -40 "$out/cmake.log"; exit 1; }
fi
program="$build/bookdownload/bookdownload"
channel_site="$build/tests/channel_site"

# ---- the site, on a free port of 127.0.0.1, stopped by its pid on exit
site_pid=""
stop_site() {
  if [[ -n "$site_pid" ]] && kill -0 "$site_pid" 2>/dev/null; then
    kill -TERM "$site_pid"
    wait "$site_pid" 2>/dev/null || true
  fi
  site_pid=""
}
trap stop_site EXIT
trap 'exit 130' INT TERM

channel="$out/gbk-site.toml"
expected="$out/expected.txt"
site_options=()
[[ "${REFUSALS:-1}" != 0 ]] || site_options+=(--no-refusals)
"$channel_site" 0 --chapters "$chapters" --rate "$rate" --seconds "$lifetime" \
  --channel "$channel" --expected "$expected" "${site_options[@]}" >"$out/site.log" 2>&1 &
site_pid=$!
for _ in $(seq 100); do
  grep -q '^refused_pages ' "$out/site.log" && break
  kill -0 "$site_pid" 2>/dev/null || { cat "$out/site.log" >&2; exit 1; }
  sleep 0.1
done
site_value() { sed -n "s/^$1 //p" "$out/site.log" | head -1; }
site_url="$(site_value site)"
[[ -n "$site_url" ]] || { echo "the channel site did not start:" >&2; cat "$out/site.log" >&2; exit 1; }
read -r title book_url <<<"$(site_value book)"
echo "== channel site $site_url: $title, $chapters chapters over $(site_value pages) pages," \
  "$(site_value refused_pages) refused once; channel cap $rate requests/s"

# ---- the download, in a fresh folder
scratch="$out/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
now() { date +%s.%N; }
begin="$(now)"
status=0
(cd "$scratch" && timeout "$lifetime" "$program" --dir . download --channel "$channel" "$title" \
  >"$out/download.log" 2>"$out/download-stderr.log") || status=$?
end="$(now)"
stop_site

if ((status != 0)); then
  echo "bookdownload ended with status $status:" >&2
  tail -20 "$out/download.log" "$out/download-stderr.log" >&2
  exit 1
fi
book="$(sed -n 's/^书籍文件：//p' "$out/download.log")"
check="same as the site's text"
if [[ ! -f "$book" ]]; then
  check="NO BOOK FILE"
elif ! cmp -s "$book" "$expected"; then
  check="DIFFERS from $expected"
fi
leaks=""
for line in "请收藏本站" "本章未完，点击下一页继续阅读" "访问过于频繁"; do
  if [[ -f "$book" ]] && grep -qF "$line" "$book"; then leaks+=" $line"; fi
done

echo
echo "== results"
echo "book: $check; advertising and refusal text in it: ${leaks:-none}"
awk -v n="$chapters" -v rate="$rate" -v begin="$begin" -v end="$end" '
  $1 ~ /^requests_/ { v[substr($1, 10)] = $2 }
  END {
    wall = end - begin
    cap = v["total"] / rate
    bound = 1.3 * cap + 10
    printf "chapters        %d\n", n
    printf "requests        %d: search %d, list %d, chapter first pages %d, later pages %d, other %d\n",
      v["total"], v["search"], v["list"], v["chapter_first"], v["chapter_more"], v["other"]
    printf "refused (200)   %d of the chapter requests\n", v["refused"]
    printf "wall time       %.1f s (%.0f requests/s, %.0f chapters/s)\n", wall, v["total"] / wall, n / wall
    printf "cap allows      %.1f s (%d requests / %g per second)\n", cap, v["total"], rate
    printf "within 1.3 x cap + 10 s (%.1f s): %s\n", bound, wall <= bound ? "yes" : "NO"
  }' "$out/site.log"
[[ "$check" == "same as the site's text" && -z "$leaks" ]]
