#!/usr/bin/env bash
# Sets up, builds and starts the program.
#   scripts/run.sh          against the site compiled in (build/)
#   scripts/run.sh --demo   against the demo site on 127.0.0.1:$DEMO_PORT (build-demo/)
# Books land in the books folder the window shows (小说 in the documents
# folder, or the one chosen with 保存到…).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo_port=${DEMO_PORT:-18765}

case "${1:-}" in
  "") demo=false ;;
  --demo) demo=true ;;
  *) echo "usage: scripts/run.sh [--demo]" >&2; exit 2 ;;
esac

# The window needs a display; checked once the build is there, so set-up still happens.
require_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: built, but there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)," >&2
    echo "        so the window cannot open. Run it in a desktop session; scripts/screenshot.sh" >&2
    echo "        shows the window under Xvfb on a machine without one." >&2
    exit 1
  fi
}

if ! $demo; then
  "$root/scripts/setup.sh" build
  require_display
  echo "Books are written to $(pwd)"
  exec "$root/build/bookdownload/bookdownload"
fi

# The program and the demo site only: the tests are not needed to run them.
TARGETS="bookdownload demo_site" \
  "$root/scripts/setup.sh" build-demo "-DBOOKSPIDER_BASE_URL=http://127.0.0.1:$demo_port/"
require_display

# A fixed port, because the program's site root is fixed in its build.
if (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null; then
  echo "run.sh: port $demo_port is already in use; free it or choose another: DEMO_PORT=NNNN scripts/run.sh --demo" >&2
  exit 1
fi
"$root/build-demo/tests/demo_site" "$demo_port" &
site_pid=$!
trap 'kill "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null && break
  kill -0 "$site_pid" 2>/dev/null || { echo "run.sh: the demo site did not start" >&2; exit 1; }
  sleep 0.1
done

echo "Books are written to the books folder the window shows (保存到… changes it)"
"$root/build-demo/bookdownload/bookdownload"
