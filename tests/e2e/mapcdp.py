"""What the map's browser test and benchmark share: waiting, finding and
starting headless Chromium, and one page driven over the DevTools protocol."""
import json
import os
import shutil
import subprocess
import sys
import time

SKIP = 77
TIMEOUT = 30.0


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def wait_for(what, check, timeout=TIMEOUT, every=0.05):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = check()
        if last:
            return last
        time.sleep(every)
    fail("waited %.0fs for %s (last: %r)" % (timeout, what, last))


def find_browser():
    given = os.environ.get("QERN_BROWSER")
    if given:
        return shutil.which(given) or (given if os.access(given, os.X_OK) else None)
    for name in ("chromium-headless-shell", "chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class DevTools:
    """One page of the browser over its DevTools web socket."""

    def __init__(self, url):
        import websocket  # python3-websocket
        self.ws = websocket.create_connection(url, timeout=TIMEOUT, suppress_origin=True)
        self.next_id = 0
        self.session = None

    def call(self, method, session=True, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session and self.session:
            message["sessionId"] = self.session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    fail("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def js(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            fail("the page's script failed on %s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def click(self, x, y, shift=False):
        modifiers = 8 if shift else 0
        self.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y, modifiers=modifiers)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1, modifiers=modifiers)

    def click_element(self, selector):
        rect = self.js("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()"
                       % json.dumps(selector))
        self.click(rect[0], rect[1])


def start_browser(browser, profile, width=1280, height=800):
    """Headless Chromium on a fresh profile, with nothing from the network;
    returns the process and its one page."""
    args = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-dev-shm-usage", "--user-data-dir=" + profile,
            "--remote-debugging-port=0", "--window-size=%d,%d" % (width, height), "about:blank"]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    chrome = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    wait_for("the browser's DevTools port", lambda: os.path.exists(port_file) and
             len(open(port_file).read().split()) >= 2)
    port, path = open(port_file).read().split()[:2]
    dt = DevTools("ws://127.0.0.1:%s%s" % (port, path))
    target = dt.call("Target.createTarget", session=False, url="about:blank")["targetId"]
    dt.session = dt.call("Target.attachToTarget", session=False, targetId=target,
                         flatten=True)["sessionId"]
    dt.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
            deviceScaleFactor=1, mobile=False)
    return chrome, dt
