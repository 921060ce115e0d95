#!/usr/bin/env bash
# Builds the shell for this machine and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zorvik

if [[ $(uname -s) == Linux && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cat >&2 <<'MSG'
No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set): the shell opens a window
and cannot start here. To run it on a virtual display, inside a session bus of its own:

  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- build/default/zorvik

(add WEBKIT_DISABLE_DMABUF_RENDERER=1 if the page stays blank under Xvfb). To watch it, start
a VNC server or take a screenshot: DISPLAY=:<n> import -window root shot.png
MSG
  exit 1
fi
exec build/default/zorvik "$@"
