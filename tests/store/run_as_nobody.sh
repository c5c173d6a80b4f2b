#!/bin/sh
# run_as_nobody.sh SETPRIV PROGRAM ARGUMENTS...: runs a test program as the
# unprivileged user 65534 when started as root, else as the user it is.
# Nobody may not reach the build folder (a checkout under a folder only its
# owner enters), so the program runs from a copy in a fresh folder anyone
# may enter, removed afterwards.
set -eu
setpriv=$1
program=$2
shift 2
if [ "$(id -u)" != 0 ]; then
  exec "$program" "$@"
fi
folder=$(mktemp -d "${TMPDIR:-/tmp}/bookspider-nobody.XXXXXX")
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/"
copy="$folder/$(basename "$program")"
chmod 755 "$folder" "$copy"
cd "$folder"
"$setpriv" --reuid=65534 --regid=65534 --clear-groups "$copy" "$@"
