#!/usr/bin/env bash
# Pictures of the desktop program on the demo pharmacy. Runs the demo
# (scripts/demo.sh: database, local platform, setup, one push), then the
# desktop program under Xvfb, which pushes once more (F2), opens the F1
# prompt, each page of the settings window (saving nothing), the version
# window, the preview window and the quit question, saves each as a PNG and
# quits; then each review tab of the program's own main window with the
# demo's data (tools/review-shots). Stops the demo's servers at the end.
#
# usage: scripts/screenshots.sh
# Pictures in $BUILD_DIR/screenshots (default build/screenshots); the main
# window, the settings window, the catalogue and the sales tab, the preview
# window and the quit question are copied to docs/images/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=$build/screenshots
demo=$build/demo
mkdir -p "$build"

cleanup() { BUILD_DIR=$build "$root/scripts/demo.sh" stop >/dev/null 2>&1 || true; }
trap cleanup EXIT

echo "== The demo (log: $build/screenshots-demo.log)"
BUILD_DIR=$build "$root/scripts/demo.sh" >"$build/screenshots-demo.log" 2>&1 ||
  { tail -n 30 "$build/screenshots-demo.log"; echo "screenshots: the demo failed" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target tavelo-push-desktop >>"$build/screenshots-demo.log" 2>&1 ||
  { tail -n 30 "$build/screenshots-demo.log"; echo "screenshots: the desktop program did not build" >&2; exit 1; }

set -a
# shellcheck disable=SC1091
. "$demo/mariadb/env"  # ODBCSYSINI ODBCINI for the demo's data source
set +a
sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$demo/platform-sim.out")
[ -n "$sim_port" ] || { echo "screenshots: the demo's local platform is not running" >&2; exit 1; }
export TAVELO_PLATFORM_URL=http://127.0.0.1:$sim_port/

echo "== The desktop program under Xvfb"
rm -rf "$out"
mkdir -p "$out"
TAVELO_DESKTOP_SCREENSHOTS=$out timeout 600 \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/src/app/tavelo-push-desktop" --home "$demo/home"

echo "== The review tabs under Xvfb"
cmake --build "$build" -j"$(nproc)" --target review-shots >>"$build/screenshots-demo.log" 2>&1 ||
  { tail -n 30 "$build/screenshots-demo.log"; echo "screenshots: review-shots did not build" >&2; exit 1; }
timeout 300 xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tools/review-shots/review-shots" --home "$demo/home" --out "$out"

mkdir -p "$root/docs/images"
cp "$out/main-window.png" "$out"/settings-*.png "$out/review-catalogue-edit.png" "$out/review-sales.png" \
  "$out/preview.png" "$out/quit-question.png" "$root/docs/images/"
echo "pictures in $out; main window, settings window, catalogue and sales tabs, preview and quit question copied to docs/images/"
