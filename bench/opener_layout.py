#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the engine does to a page when the page opens a pop-up, and what its layout costs.

The bench page is served once more by this script, with a script of its own in place of the page's:
it times layouts it forces (document.body.offsetHeight) and reports them to this script. For Tarnu
Mail and the floor launcher, each in turn, it reports:

- the page's first layout, at DOMContentLoaded;
- a forced layout 1.5 s after the load event, when nothing has changed (so about 0 ms);
- a forced layout right after window.open() of a tiny page of the same site: what the engine
  makes the opener do again when another page joins its web process;
- the first layout of the same page without its rows' "text-overflow: ellipsis".

Run it from the top of the work tree after make build as: python3 bench/opener_layout.py --rounds 3
"""

import argparse
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from startup_memory import (  # noqa: E402
    BUILD, HTTP, BenchError, Surroundings, clean_environment, end_tree, ensure_floor, process_tree)

XDG_NAMES = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")
ELLIPSIS_RULE = ".s{overflow:hidden;white-space:nowrap;text-overflow:ellipsis}"

PROBE = """<script>
function report(name, value) {
  new Image().src = '/log?' + encodeURIComponent(name) + '=' + value.toFixed(1);
}
function layout() {
  const start = performance.now();
  document.body.offsetHeight;
  return performance.now() - start;
}
addEventListener('DOMContentLoaded', () =>
  report(location.search.includes('plain') ? 'first-plain' : 'first', layout()));
addEventListener('load', () => {
  if (window.opener || location.search.includes('plain')) return;
  setTimeout(() => {
    report('unchanged', layout());
    window.open('/x/tiny', '_blank');
    report('after-open', layout());
    setTimeout(() => { window.location.search = '?plain'; }, 500);
  }, 1500);
});
</script>"""

NAMES = {
    "first": "first layout of the page (ms)",
    "unchanged": "forced layout, nothing changed (ms)",
    "after-open": "forced layout right after window.open() (ms)",
    "first-plain": "first layout without text-overflow: ellipsis (ms)",
}


class Pages(http.server.BaseHTTPRequestHandler):
    """The probe page, a tiny page, and the reports."""

    page = ""
    reports = []

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/log":
            for name, value in urllib.parse.parse_qsl(url.query):
                Pages.reports.append((name, float(value)))
            self.send_response(204)
            self.end_headers()
            return
        if url.path == "/x/tiny":
            body = "<!doctype html><meta charset=utf-8><title>Tiny</title><p>A tiny page"
        elif "plain" in url.query:
            body = Pages.page.replace(ELLIPSIS_RULE, "")
        else:
            body = Pages.page
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *arguments):
        pass


def probe_page(surroundings):
    with HTTP.open(surroundings.origin + "/bench/", timeout=10) as response:
        page = response.read().decode()
    if ELLIPSIS_RULE not in page:
        raise BenchError("the bench page has no longer the ellipsis rule this script takes out")
    return page[:page.rfind("<script>")] + PROBE


def run_once(command, surroundings, origin, tarnu, timeout):
    directory = Path(tempfile.mkdtemp(prefix="tarnu-opener-"))
    env = clean_environment()
    for name in XDG_NAMES:
        path = directory / name.lower()
        path.mkdir(mode=0o700)
        env[name] = str(path)
    env.update(DISPLAY=surroundings.display, DBUS_SESSION_BUS_ADDRESS=surroundings.bus_address,
               GDK_BACKEND="x11")
    if tarnu:
        settings = directory / "xdg_config_home" / "tarnu-mail" / "settings.ini"
        settings.parent.mkdir()
        settings.write_text(f"[settings]\nserver={origin}/x\n")
    Pages.reports = []
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        deadline = time.monotonic() + timeout
        while {name for name, _ in Pages.reports} < set(NAMES):
            if time.monotonic() > deadline or process.poll() is not None:
                raise BenchError(f"{command[0]} reported only {Pages.reports}")
            time.sleep(0.05)
        return dict(Pages.reports)
    finally:
        end_tree(process, process_tree(process.pid))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--tarnu", type=Path, default=BUILD / "tarnu-mail")
    parser.add_argument("--floor", type=Path, default=BUILD / "bench" / "floor-launcher")
    parser.add_argument("--server", type=Path, default=BUILD / "tarnu-test-server")
    args = parser.parse_args()
    if args.floor == BUILD / "bench" / "floor-launcher":
        ensure_floor(args.floor)

    surroundings = Surroundings(args.server.resolve(), "/bench")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f"http://127.0.0.1:{server.server_address[1]}"
    results = {"Tarnu Mail": [], "Floor": []}
    try:
        surroundings.start()
        Pages.page = probe_page(surroundings)
        for number in range(args.rounds):
            for title, command, tarnu in (
                    ("Tarnu Mail", [str(args.tarnu)], True),
                    ("Floor", [str(args.floor), f"{origin}/x/#/"], False)):
                figures = run_once(command, surroundings, origin, tarnu, args.timeout)
                results[title].append(figures)
                print(f"  round {number + 1}  {title:<10} " +
                      "  ".join(f"{name} {figures[name]:.0f}" for name in NAMES), flush=True)
    except BenchError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    finally:
        server.shutdown()
        surroundings.stop()

    print(f"\nMedians over {args.rounds} round(s)")
    print(f"{'figure':<52}" + "".join(f"{title:>14}" for title in results))
    for name, label in NAMES.items():
        print(f"{label:<52}" + "".join(
            f"{statistics.median(run[name] for run in runs):>14.0f}" for runs in results.values()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
