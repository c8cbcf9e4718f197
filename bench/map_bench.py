#!/usr/bin/env python3
"""The map page's costs, side by side, as ratios.

1. A SHOW of 10,000 objects, from the database's sending it until the page
   has painted them, against loading the same map (10,000 objects) with no
   SHOW, from navigation until painted.
2. The page's JavaScript heap and qern-map's resident memory with a 50 MB map,
   against a map of 1,000 objects.
3. Events per second from the bus to 10 open pages, against 1 page: VIEW
   messages sent as fast as the database sends them, until every page has
   the last one.

Usage: bench/map_bench.py BUILD_DIR   (qern-map and qern-peer in BUILD_DIR;
headless Chromium as for the browser test). The maps are made in a
temporary folder and removed.
"""
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from mapcdp import find_browser, start_browser, start_bus, stop_all, wait_for, write_polygon_map  # noqa: E402

ROUNDS = 3


class Rig:
    """A bus, a database peer and qern-map on a map."""

    def __init__(self, build, work, map_path):
        bus, self.address = start_bus(work)
        self.procs = [bus]
        self.db = subprocess.Popen([os.path.join(build, "qern-peer"), "--signature", "QHST", "--bus", self.address],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   text=True)
        self.procs.append(self.db)
        err = os.path.join(work, "map.err")
        self.map = subprocess.Popen([os.path.join(build, "qern-map"), "--bus", self.address, "--port", "0",
                                     "--map", map_path], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=open(err, "w"), text=True)
        self.procs.append(self.map)
        line = wait_for("qern-map", lambda: next((l for l in open(err) if "http://" in l), None))
        self.url = line.split("qern-map: ")[1].strip()
        self.port = int(self.url.split("127.0.0.1:")[1].split("/")[0])
        self.token = self.url.split("token=")[1]
        wait_for("the map", lambda: self.state()["map"] is not None, timeout=120)

    def state(self):
        req = urllib.request.Request("http://127.0.0.1:%d/api/state" % self.port,
                                     headers={"Authorization": "Bearer " + self.token})
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.load(r)

    def send(self, line):
        self.db.stdin.write(line + "\n")
        self.db.stdin.flush()

    def rss_kib(self):
        with open("/proc/%d/status" % self.map.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        stop_all(self.procs)


def open_page(dt, url, n):
    dt.call("Page.enable")
    dt.call("Page.navigate", url=url)
    wait_for("the page to draw %d features" % n,
             lambda: dt.js("window.qernMap && qernMap.mapDrawnAt ? qernMap.drawnFeatures() : 0") == n,
             timeout=300, every=0.02)


def bench_show(build, work, browser):
    path = os.path.join(work, "show.geojson")
    n = write_polygon_map(path, count=10000, name="Bench")
    rig = Rig(build, work, path)
    chrome, dt = start_browser(browser, os.path.join(work, "profile-show"))
    loads, shows = [], []
    try:
        for r in range(ROUNDS):
            open_page(dt, rig.url, n)
            loads.append(dt.js("qernMap.mapDrawnAt"))
            lst2 = "".join("%016d\\tL\\tBench\\r" % i for i in range(n))
            before = dt.js("qernMap.revision")
            sent = time.time() * 1000
            rig.send('send KRT1 MSSG=SHOW "OPTN=DRAW YES" LST2=' + lst2)
            wait_for("the page to paint the SHOW", lambda: dt.js(
                "qernMap.revision > %d && qernMap.highlighted().length" % before) == n,
                timeout=120, every=0.01)
            painted = dt.js("qernMap.paintedEpoch")
            shows.append(painted - sent)
            rig.send("send KRT1 MSSG=SHOW LST2=")
            wait_for("the page to clear", lambda: dt.js("qernMap.highlighted().length") == 0, timeout=60)
    finally:
        chrome.terminate()
        chrome.wait()
        rig.close()
    load, show = statistics.median(loads), statistics.median(shows)
    print("SHOW of 10,000 objects until painted: %.0f ms; the same map loaded with no SHOW: %.0f ms; "
          "ratio show/load %.2f" % (show, load, show / load))


def bench_memory(build, work, browser):
    results = {}
    for label, kwargs in (("1,000 objects", {"count": 1000}), ("50 MB", {"megabytes": 50})):
        path = os.path.join(work, "mem.geojson")
        n = write_polygon_map(path, name="Bench", **kwargs)
        size = os.path.getsize(path)
        rig = Rig(build, work, path)
        chrome, dt = start_browser(browser, os.path.join(work, "profile-mem-%d" % n))
        try:
            open_page(dt, rig.url, n)
            dt.call("HeapProfiler.collectGarbage")
            metrics = {m["name"]: m["value"] for m in dt.call("Performance.getMetrics")["metrics"]} \
                if dt.call("Performance.enable") is not None else {}
            heap = metrics.get("JSHeapUsedSize", 0) / (1 << 20)
            results[label] = (n, size / (1 << 20), heap, rig.rss_kib() / 1024)
        finally:
            chrome.terminate()
            chrome.wait()
            rig.close()
        os.unlink(path)
    small, big = results["1,000 objects"], results["50 MB"]
    for label, (n, mb, heap, rss) in results.items():
        print("map of %s (%d features, %.1f MB): page JS heap %.0f MB, qern-map RSS %.0f MB" %
              (label, n, mb, heap, rss))
    print("50 MB map against 1,000 objects: page heap ratio %.1f, qern-map RSS ratio %.1f; "
          "page heap per MB of map %.2f, qern-map RSS per MB of map %.2f" %
          (big[2] / small[2], big[3] / small[3], big[2] / big[1], big[3] / big[1]))


class Stream:
    def __init__(self, port, token):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n\r\n"
                           % (port, token)).encode())
        self.last = -1
        self.events = 0
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        buf = b""
        while True:
            try:
                chunk = self.sock.recv(1 << 16)
            except OSError:
                return
            if not chunk:
                return
            buf += chunk
            while b"\n\n" in buf:
                event, buf = buf.split(b"\n\n", 1)
                at = event.find(b'"revision":')
                if at >= 0:
                    self.last = int(event[at + 11:event.index(b",", at)])
                    self.events += 1


def bench_events(build, work):
    path = os.path.join(work, "events.geojson")
    write_polygon_map(path, count=100, name="Bench")
    rates = {}
    for pages in (1, 10):
        rig = Rig(build, work, path)
        try:
            streams = [Stream(rig.port, rig.token) for _ in range(pages)]
            wait_for("the pages", lambda: all(s.last >= 0 for s in streams))
            base = rig.state()
            del base
            count = 5000
            lines = "".join("send KRT1 MSSG=VIEW LLAT=50 LLNG=10 HLAT=%.4f HLNG=10.5\n" % (50.1 + i * 1e-4)
                            for i in range(count))
            start_events = [s.events for s in streams]
            t = time.monotonic()
            rig.db.stdin.write(lines)
            rig.db.stdin.flush()
            last_view = round(50.1 + (count - 1) * 1e-4, 4)
            wait_for("the last VIEW", lambda: rig.state()["view"][2] == last_view, timeout=120, every=0.01)
            target = max(s.last for s in streams)
            wait_for("every page", lambda: all(s.last >= target for s in streams), timeout=60, every=0.005)
            elapsed = time.monotonic() - t
            delivered = sum(s.events - e for s, e in zip(streams, start_events))
            rates[pages] = (count / elapsed, delivered / elapsed)
            for s in streams:
                s.sock.close()
        finally:
            rig.close()
    for pages, (messages, events) in rates.items():
        print("%2d open page(s): %.0f bus messages/s taken, %.0f page events/s written (all pages)" %
              (pages, messages, events))
    print("10 pages against 1: bus messages/s ratio %.2f, page events/s ratio %.2f" %
          (rates[10][0] / rates[1][0], rates[10][1] / rates[1][1]))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    browser = find_browser()
    work = tempfile.mkdtemp(prefix="qern-map-bench-")
    try:
        if browser is None:
            print("no headless Chromium: the page's figures are left out")
        else:
            bench_show(build, work, browser)
            bench_memory(build, work, browser)
        bench_events(build, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
