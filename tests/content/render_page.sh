#!/usr/bin/env bash
# Renders the local page in Debian's Chromium and checks what a person sees: the near-white
# background over the whole viewport and one block of content centred in it.
set -euo pipefail
page=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$page" "$work/index.html"
timeout 90 chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
  --user-data-dir="$work/profile" --window-size=800,600 \
  --screenshot="$work/shot.png" "file://$work/index.html" >"$work/log" 2>&1 ||
  { cat "$work/log"; exit 1; }

corners=$(convert "$work/shot.png" -format '%[pixel:p{0,0}] %[pixel:p{799,599}]' info:)
[[ $corners == "srgb(252,252,252) srgb(252,252,252)" ]] || { echo "background: $corners"; exit 1; }

# The bounding box of everything that is not background: WxH+X+Y.
box=$(convert "$work/shot.png" -fuzz 3% -trim -format '%wx%h%X%Y' info:)
if [[ ! $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then echo "box: $box"; exit 1; fi
w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
cx=$((2 * x + w)) cy=$((2 * y + h))  # twice the centre
if (( cx < 792 || cx > 808 || cy < 576 || cy > 624 || h < 40 )); then
  echo "content not centred: $box"
  exit 1
fi
echo "background and centred block: $box"
