# Sourced by the scripts that build or run the Windows programs.
#
# win_sdk_find BUILD_WIN_DIR: sets WINSDK_PREFIX to the Windows SDK's folder and returns 0, or
# prints one line saying how to get one and returns 1. The SDK is VANTOR_WIN_SDK (an unpacked SDK,
# the folder scripts/make-win-sdk made, or a tarball of either), else ../shared/winsdk beside the
# repository when present, else the one scripts/make-win-sdk makes by default (BUILD_WIN_DIR/sdk).
# A tarball is unpacked once, into BUILD_WIN_DIR/winsdk.
win_sdk_find() {
  local build root given src
  build="$(mkdir -p "$1" && cd "$1" && pwd)"
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  given="${VANTOR_WIN_SDK:-}"
  if [ -z "$given" ] && [ -d "$root/../shared/winsdk" ]; then
    given="$root/../shared/winsdk"
  elif [ -z "$given" ] && [ -d "$build/sdk/prefix" ]; then
    given="$build/sdk/prefix"
  fi
  if [ -z "$given" ] || [ ! -e "$given" ]; then
    echo "windows: no Windows SDK${given:+ at $given}; set VANTOR_WIN_SDK to one (folder or tarball), or make it with scripts/make-win-sdk (about an hour on 2 cores)" >&2
    return 1
  fi
  src="$(cd "$(dirname "$given")" && pwd)/$(basename "$given")"
  if [ -d "$src" ]; then
    if [ -f "$src/lib/cmake/Qt6/Qt6Config.cmake" ]; then WINSDK_PREFIX="$src"; return 0; fi
    if [ -f "$src/prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then WINSDK_PREFIX="$src/prefix"; return 0; fi
    # A folder holding the SDK's tarball (as ../shared/winsdk does).
    local tarball
    tarball="$(ls "$src"/winsdk*.tar.xz 2>/dev/null | head -n1 || true)"
    if [ -z "$tarball" ]; then
      echo "windows: $src holds no Windows SDK (neither lib/cmake/Qt6 nor a winsdk*.tar.xz); see scripts/make-win-sdk" >&2
      return 1
    fi
    src="$tarball"
  fi
  # A tarball with one top folder: unpacked into the build folder, again only when it changed.
  local dest="$build/winsdk" stamp
  stamp="$src $(stat -c '%s %Y' "$src")"
  if [ ! -f "$dest/.unpacked-from" ] || [ "$(cat "$dest/.unpacked-from")" != "$stamp" ]; then
    echo "windows: unpacking $src into $dest"
    rm -rf "$dest" "$dest.part"
    mkdir -p "$dest.part"
    tar -xf "$src" -C "$dest.part" --strip-components=1
    if [ ! -f "$dest.part/lib/cmake/Qt6/Qt6Config.cmake" ]; then
      echo "windows: $src is no Windows SDK (no lib/cmake/Qt6 in it)" >&2
      rm -rf "$dest.part"
      return 1
    fi
    printf '%s\n' "$stamp" > "$dest.part/.unpacked-from"
    mv "$dest.part" "$dest"
  fi
  WINSDK_PREFIX="$dest"
  return 0
}

# Wine as the Windows programs see it: 64-bit only, quiet, without the Mono and Gecko installers.
WINE="${WINE:-/usr/lib/wine/wine64}"
WINESERVER="${WINESERVER:-/usr/lib/wine/wineserver}"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# win_prefix_make DIR: a Wine prefix of this run's own, made anew by the SDK's set-up script (font
# replacements that let Qt find its UI and CJK fonts among the Linux fonts Wine loads), in the
# Chinese locale.
# Wine takes the ANSI code page from the locale: Chinese (936), as on the players' systems (and
# scripts/setup makes the zh_CN.UTF-8 locale). Without it a batch file written in GBK names other
# paths than cmd.exe reads, and its loops wait for files that never come.
win_prefix_make() {
  export LANG=zh_CN.UTF-8 LC_ALL=
  export WINEPREFIX="$1"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  WINE="$WINE" WINESERVER="$WINESERVER" "$WINSDK_PREFIX/bin/wine-prefix-setup.sh" "$WINEPREFIX" >/dev/null 2>&1
}
