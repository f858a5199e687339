"""Opens a page in headless Chromium (a fresh profile each time), waits until the page sets
window.captureState.done, and returns that state with a screenshot of the page. Driven through
the DevTools protocol. The pages of this folder are served over HTTP on 127.0.0.1, as a site
the capture host lists would serve them. Used by the demo and by the browser tests.

usage: page_driver.py PAGE [--screenshot FILE] [--picture FILE] [--timeout SECONDS]
PAGE: a page of this folder with its query, such as "capture.html?port=9890".
Prints the page's state as JSON (without the picture's base64 text)."""
import argparse
import asyncio
import base64
import contextlib
import functools
import http.server
import json
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from pathlib import Path

import websockets

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
PAGE_FOLDER = Path(__file__).resolve().parent
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--no-first-run"]


class QuietPageHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@contextlib.contextmanager
def served_pages():
    """Serves this folder over HTTP on 127.0.0.1 at a free port; yields the folder's URL."""
    handler = functools.partial(QuietPageHandler, directory=str(PAGE_FOLDER))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()
        thread.join(timeout=10)


def wait_for_devtools_port(profile, browser, deadline):
    active = Path(profile) / "DevToolsActivePort"
    while time.monotonic() < deadline:
        if browser.poll() is not None:
            raise RuntimeError("chromium ended before it opened its DevTools port")
        if active.exists():
            lines = active.read_text().splitlines()
            if lines:
                return int(lines[0])
        time.sleep(0.1)
    raise TimeoutError("chromium did not open its DevTools port")


def page_target(port, deadline):
    while time.monotonic() < deadline:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as response:
            pages = [t for t in json.load(response) if t.get("type") == "page"]
        if pages:
            return pages[0]["webSocketDebuggerUrl"]
        time.sleep(0.1)
    raise TimeoutError("chromium shows no page")


class DevTools:
    def __init__(self, socket):
        self.socket = socket
        self.next_id = 0

    async def call(self, method, **params):
        self.next_id += 1
        call_id = self.next_id
        await self.socket.send(json.dumps({"id": call_id, "method": method, "params": params}))
        while True:
            message = json.loads(await self.socket.recv())
            if message.get("id") == call_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})


async def drive(target, url, deadline):
    async with websockets.connect(target, max_size=None, open_timeout=10) as socket:
        tools = DevTools(socket)
        await tools.call("Emulation.setDeviceMetricsOverride", width=1280, height=900,
                         deviceScaleFactor=1, mobile=False)
        await tools.call("Page.navigate", url=url)
        state = None
        while time.monotonic() < deadline:
            answer = await tools.call("Runtime.evaluate", returnByValue=True,
                                      expression="JSON.stringify(window.captureState || null)")
            value = answer.get("result", {}).get("value")
            state = json.loads(value) if value else None
            if state and state.get("done"):
                break
            await asyncio.sleep(0.1)
        else:
            raise TimeoutError(f"the page did not finish: {state}")
        shot = await tools.call("Page.captureScreenshot", format="png", captureBeyondViewport=True)
        return state, base64.b64decode(shot["data"])


@contextlib.contextmanager
def running_chromium(profile, *arguments, stderr=subprocess.DEVNULL):
    """Headless Chromium on the profile folder, ended when the block is left; yields its Popen."""
    browser = subprocess.Popen([CHROMIUM, *CHROMIUM_FLAGS, f"--user-data-dir={profile}",
                                *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=stderr)
    try:
        yield browser
    finally:
        browser.kill()
        browser.wait(timeout=10)


def open_page(url, timeout=60):
    """(the page's captureState, PNG screenshot bytes); the browser is ended before returning."""
    deadline = time.monotonic() + timeout
    profile = tempfile.mkdtemp(prefix="capture-page-")
    try:
        with running_chromium(profile, "--remote-debugging-port=0", "about:blank") as browser:
            port = wait_for_devtools_port(profile, browser, deadline)
            target = page_target(port, deadline)
            return asyncio.run(drive(target, url, deadline))
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page", help="a page of this folder with its query")
    parser.add_argument("--screenshot", type=Path)
    parser.add_argument("--picture", type=Path, help="where to save the picture the page received")
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    with served_pages() as folder_url:
        state, screenshot = open_page(folder_url + args.page, args.timeout)
    if args.screenshot:
        args.screenshot.write_bytes(screenshot)
    result = state.get("result") or {}
    if args.picture and result.get("Content"):
        args.picture.write_bytes(base64.b64decode(result["Content"]))
    if result:
        result["Content"] = f"<{len(result.get('Content', ''))} base64 characters>"
    print(json.dumps(state, indent=1))
    return 0 if result.get("Result") == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
