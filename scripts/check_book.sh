# Sourced by the window checks of the packages (scripts/linux/check-window.sh,
# scripts/windows/check-window.sh), which define fail.

# wait_for <seconds> <command...>: polls the command every 0.2 s.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}
screenshot() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1"; }

# check_book BOOK SITE: the book the window wrote against the demo site at
# SITE: every chapter title of the site's list is in the book, and its cache
# holds one file per chapter.
check_book() {
  local book=$1 site=$2 folder name list="" index page files title
  folder=$(dirname "$book")
  name=$(basename "$folder")
  echo "downloaded: $name"
  for index in $(seq 0 20); do
    page=$(curl -fsS "${site}book/$index/" 2>/dev/null) || break
    if grep -q "<h1>$name</h1>" <<<"$page"; then
      list=$page
      break
    fi
  done
  [ -n "$list" ] || fail "the demo site has no book named $name"
  local titles
  mapfile -t titles < <(grep -o '\.html">[^<]*</a>' <<<"$list" | sed 's/^\.html">//; s/<\/a>$//')
  ((${#titles[@]})) || fail "no chapters on the site's page of $name"
  files=$(find "$folder/cache" -name '[0-9][0-9][0-9][0-9].txt' | wc -l)
  [ "$files" -eq "${#titles[@]}" ] || fail "$files chapter files for ${#titles[@]} chapters"
  for title in "${titles[@]}"; do
    grep -qF "$title" "$book" || fail "the book lacks chapter $title"
  done
  echo "book $name: ${#titles[@]} chapters, $(wc -c <"$book") bytes, as the site serves them"
}
