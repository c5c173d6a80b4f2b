# Sourced: the Wine settings every Windows script uses. A Wine prefix of the
# project's own, beside the dependency cache, made on first use.
cache=${BOOKSPIDER_WINDOWS_CACHE:-/var/cache/bookspider-windows}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${BOOKSPIDER_WINEPREFIX:-$cache/wineprefix-$(wine --version | sed 's/[^A-Za-z0-9.]\+/-/g; s/-$//')}
# No Mono or Gecko download prompt, no menu entries on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Windows left to no window manager: on a bare Xvfb display Wine would wait
# for one for 2 s each time a window is hidden (a closed message box, say).
# Wine's own window frames take Chinese from the machine's CJK font, as a
# Chinese Windows would show a title.
prefix_recipe=3
if [ ! -f "$WINEPREFIX/.ready-$prefix_recipe" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ready-$prefix_recipe" ]; then
      echo "wine: making the Wine prefix $WINEPREFIX" >&2
      wineboot --init >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      IFS='|' read -r cjk_font cjk_family < <(fc-match -f '%{file}|%{family[0]}\n' 'sans-serif:lang=zh-cn') || true
      cjk_font=$(basename "$cjk_font")
      if [ -n "$cjk_font" ]; then
        for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
          wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            /v "$face" /t REG_MULTI_SZ /d "$cjk_font,$cjk_family" /f >/dev/null 2>&1
        done
      fi
      timeout 120 wineserver --wait || true  # the registry is on disk once the server ends
      touch "$WINEPREFIX/.ready-$prefix_recipe"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# Starts one Wine server for a whole run, and Wine's own background services
# (services.exe, plugplay.exe, …) with it, their output on /dev/null. Left to
# the first program started, they would inherit its output pipe and hold it
# open: CTest then waits for that test's end until its time-out.
start_wine_server() {
  wineserver --persistent 2>/dev/null || true # or one is running already
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
