"""What the map's tests and benchmark share: waiting, a private bus, stopping
what they started, maps made for the run, finding and starting headless
Chromium, and one page driven over the DevTools protocol."""
import atexit
import json
import os
import random
import shutil
import signal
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


def start_bus(work):
    """A private dbus-daemon in work: the process and its address."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--address=unix:path=%s/bus%d" % (work, random.randrange(1 << 30)),
                            "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        fail("the private bus did not start")
    return bus, address


# The browsers started, each the leader of its own process group: its
# zygote, renderer and GPU processes outlive a browser process that is only
# terminated, so the whole group is ended, at the latest when the test exits.
_browsers = []


def _end_group(p):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(p.pid, sig)
        except ProcessLookupError:
            return
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            continue
        if sig == signal.SIGTERM:
            try:
                os.killpg(p.pid, signal.SIGKILL)  # what is left of the group
            except ProcessLookupError:
                pass
        return


@atexit.register
def _end_browsers():
    while _browsers:
        _end_group(_browsers.pop())


def stop_all(procs):
    """Ends the processes started, the last first."""
    for p in reversed(procs):
        if p in _browsers:
            _browsers.remove(p)
            _end_group(p)
        elif p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def write_polygon_map(path, count=None, megabytes=None, name="Big", seed=7):
    """A map of small polygons in 6 layers: count of them, or until the file
    holds about that many megabytes. Returns the number of features."""
    rnd = random.Random(seed)
    with open(path, "w") as f:
        f.write('{"type":"FeatureCollection","name":"%s","features":[\n' % name)
        n, size = 0, 0
        while (count is not None and n < count) or (megabytes is not None and size < megabytes << 20):
            lng, lat = rnd.uniform(9.9, 10.1), rnd.uniform(49.9, 50.1)
            ring = [[round(lng + 0.0004 * k, 6), round(lat + 0.0003 * (k % 3), 6)] for k in range(20)]
            ring.append(ring[0])
            line = json.dumps({"type": "Feature", "properties": {"id": "%016d" % n, "layer": "L%d" % (n % 6),
                                                                  "name": "object %d" % n},
                               "geometry": {"type": "Polygon", "coordinates": [ring]}}, separators=(",", ":"))
            f.write((",\n" if n else "") + line)
            size += len(line) + 2
            n += 1
        f.write("]}\n")
    return n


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
    log_path = profile.rstrip("/") + ".browser.log"
    log = open(log_path, "w")
    chrome = subprocess.Popen(args, stdout=log, stderr=log, start_new_session=True)
    _browsers.append(chrome)
    port_file = os.path.join(profile, "DevToolsActivePort")

    def port_written():
        if chrome.poll() is not None:
            with open(log_path) as f:
                fail("the browser %s ended at start (%d): %s" % (browser, chrome.returncode, f.read()[-2000:]))
        return os.path.exists(port_file) and len(open(port_file).read().split()) >= 2
    wait_for("the browser's DevTools port", port_written)
    port, path = open(port_file).read().split()[:2]
    dt = DevTools("ws://127.0.0.1:%s%s" % (port, path))
    target = dt.call("Target.createTarget", session=False, url="about:blank")["targetId"]
    dt.session = dt.call("Target.attachToTarget", session=False, targetId=target,
                         flatten=True)["sessionId"]
    dt.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
            deviceScaleFactor=1, mobile=False)
    return chrome, dt
