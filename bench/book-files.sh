#!/usr/bin/env bash
# What writing the EPUB costs beside the text book, run by hand (not in CI):
#   bench/book-files.sh                    20,000 chapters, 5 rounds
#   CHAPTERS=2000 RUNS=3 bench/book-files.sh
#
# Downloads the benchmark's static book (bench_make_site, served by nginx on
# 127.0.0.1) once with bench_start, as a download does, for its chapter files
# and the download's peak memory; then writes the book from those chapter
# files as the text file (merge_chapters) and as the EPUB (write_epub), in
# turns, one process a file (bench_book_files). Prints each one's median
# seconds and peak memory, the EPUB's time as a multiple of the text file's
# (the aim: at most 2), and its peak beside the download's.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="$here/out"
build="$out/build"
chapters="${CHAPTERS:-20000}"
sizes=("$chapters")
runs="${RUNS:-5}"
book_name="基准测试之书"
lifetime="${LIFETIME:-1800}"
prefix="$out/nginx-book-files"

source "$here/common.sh"
require_tools cmake nginx timeout
mkdir -p "$out" "$prefix/logs" "$prefix/temp"
build_bench_programs bench_make_site bench_start bench_book_files
make_sites

work="$out/book-files"
rm -rf "$work"
mkdir -p "$work"
trap stop_nginx EXIT
trap 'exit 130' INT TERM
start_nginx_on_free_port
site_url="http://127.0.0.1:$nginx_port/site-$chapters/www/"

echo "== the download ($chapters chapters)"
report="$(timeout "$lifetime" "$build/bench/bench_start" "$work/scratch" "$site_url" "$book_name" \
  "${site_url}book/index.html" 2>"$work/download-stderr.log")" || {
  echo "the download did not complete the book:" >&2
  tail -5 "$work/download-stderr.log" >&2
  exit 1
}
stop_nginx
download_kib="$(sed -n 's/^peak_kib //p' <<<"$report")"
book="$(sed -n 's/^book //p' <<<"$report")"
cache="$(dirname "$book")/cache"
echo "download: $(sed -n 's/^seconds //p' <<<"$report") s, peak $((download_kib / 1024)) MiB"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A seconds peaks
for ((round = 1; round <= runs; round++)); do
  line="round $round:"
  for format in txt epub; do
    sync
    result="$(timeout "$lifetime" "$build/bench/bench_book_files" "$format" "$cache" \
      "$work/book.$format")"
    s="$(sed -n 's/^seconds //p' <<<"$result")"
    kib="$(sed -n 's/^peak_kib //p' <<<"$result")"
    seconds[$format]+="$s "
    peaks[$format]+="$kib "
    line+=" $format $(printf %.3f "$s") s ($((kib / 1024)) MiB)"
  done
  echo "$line"
done

txt_s="$(tr ' ' '\n' <<<"${seconds[txt]}" | grep . | median)"
epub_s="$(tr ' ' '\n' <<<"${seconds[epub]}" | grep . | median)"
txt_kib="$(tr ' ' '\n' <<<"${peaks[txt]}" | grep . | sort -g | tail -1)"
epub_kib="$(tr ' ' '\n' <<<"${peaks[epub]}" | grep . | sort -g | tail -1)"
echo
echo "== results: medians of $runs rounds, $chapters chapters"
echo "| file | seconds | peak MiB |"
echo "|------|--------:|---------:|"
printf "| text (merge) | %.3f | %d |\n" "$txt_s" $((txt_kib / 1024))
printf "| EPUB | %.3f | %d |\n" "$epub_s" $((epub_kib / 1024))
printf "| the download | | %d |\n" $((download_kib / 1024))
awk -v e="$epub_s" -v t="$txt_s" 'BEGIN { r = e / t; printf "EPUB / text: %.2f× the time (aim: at most 2): %s\n", r, (r <= 2 ? "met" : "NOT met") }'
if ((epub_kib <= download_kib)); then
  echo "EPUB peak within the download's: met"
else
  echo "EPUB peak within the download's: NOT met"
fi
echo "EPUB: $(du -h "$work/book.epub" | cut -f1), text: $(du -h "$work/book.txt" | cut -f1)"
