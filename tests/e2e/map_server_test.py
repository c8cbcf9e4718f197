#!/usr/bin/env python3
"""qern-map as a server and a peer, over a private bus, with bad input.

Who may ask (token, Host, Origin), what is served (the page's own files
only), bad API bodies, maps that are no maps, a 50 MB map, a SHOW of 100,000
lines, a ZONE that is no GeoJSON, a MAP message through the volume table,
100 open pages that all hear a change, pages that go away mid-stream, BYE,
and the command line. Each gets its clear line or 400, and the map keeps
working.

Usage: map_server_test.py QERN_MAP QERN_PEER
"""
import http.client
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from mapcdp import TIMEOUT, fail, start_bus, stop_all, wait_for, write_polygon_map

def expect(cond, text):
    if not cond:
        fail(text)


IDS = ["1100011010100001", "2200011010100002", "4400011010100005"]


def small_map(name="Town"):
    feats = []
    for i, fid in enumerate(IDS):
        feats.append({"type": "Feature", "properties": {"id": fid, "layer": "L%d" % (i % 2), "name": "n%d" % i},
                      "geometry": {"type": "Point", "coordinates": [10 + i * 0.01, 50 + i * 0.01]}})
    return {"type": "FeatureCollection", "name": name, "features": feats}


class Map:
    def __init__(self, exe, address, work, *args, env=None):
        self.err_path = os.path.join(work, "map%d.err" % random.randrange(1 << 30))
        self.err = open(self.err_path, "w+")
        self.proc = subprocess.Popen([exe, "--bus", address, "--port", "0"] + list(args),
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=self.err,
                                     text=True, env=env)
        line = wait_for("qern-map's address", self.start_line)
        self.port = int(line.split("127.0.0.1:")[1].split("/")[0])
        self.token = line.split("token=")[1]

    def start_line(self):
        if self.proc.poll() is not None:
            fail("qern-map ended at start: " + self.stderr())
        for line in self.stderr().splitlines():
            if line.startswith("qern-map: http://127.0.0.1:"):
                return line.strip()
        return None

    def stderr(self):
        self.err.flush()
        with open(self.err_path) as f:
            return f.read()

    def request(self, method, path, body=None, headers=None, token=True, host=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=TIMEOUT)
        h = {}
        if token:
            h["Authorization"] = "Bearer " + self.token
        if host is not None:
            h["Host"] = host
        h.update(headers or {})
        if body is not None and not isinstance(body, (bytes, str)):
            body = json.dumps(body)
        c.request(method, path, body=body, headers=h)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, data, r

    def state(self):
        status, data, _ = self.request("GET", "/api/state")
        expect(status == 200, "GET /api/state answered %d" % status)
        return json.loads(data)

    def quit(self):
        self.proc.stdin.write("quit\n")
        self.proc.stdin.flush()
        rc = self.proc.wait(timeout=20)
        expect(rc == 0, "qern-map ended with %d: %s" % (rc, self.stderr()[-500:]))


class Stream:
    """An open page: an event stream read in a thread, its revisions kept."""

    def __init__(self, port, token):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.sock.sendall(("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                           "Cookie: qern_map_token=%s\r\n\r\n" % (port, token)).encode())
        self.revisions = []
        self.status = None
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        buf = b""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return
                buf += chunk
                if self.status is None and b"\r\n" in buf:
                    self.status = int(buf.split(b" ", 2)[1])
                while b'"revision":' in buf:
                    at = buf.index(b'"revision":') + 11
                    end = at
                    while end < len(buf) and buf[end:end + 1].isdigit():
                        end += 1
                    if end == len(buf):
                        break
                    self.revisions.append(int(buf[at:end]))
                    buf = buf[end:]
        except OSError:
            return

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def main():
    qern_map, qern_peer = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="qern-map-server-")
    env = dict(os.environ)
    for k in ("DBUS_SESSION_BUS_ADDRESS", "QERN_SIGNATURE", "QERN_PEER_LOG", "QERN_MAP_TOKEN",
              "QERN_VOLUMES"):
        env.pop(k, None)
    procs = []
    try:
        bus, address = start_bus(work)
        procs.append(bus)

        # The command line.
        for args, rc, text in [(["--version"], 0, "qern-map "), (["--help"], 0, "Options:"),
                               (["--port", "x"], 2, "--port takes a port number"),
                               (["--port"], 2, "a value is missing after --port"),
                               (["--frobnicate"], 2, "unknown argument --frobnicate"),
                               (["--token", "a b"], 2, "a token is"),
                               ([], 1, "no session bus")]:
            e = dict(env)
            r = subprocess.run([qern_map] + args, capture_output=True, text=True, env=e, timeout=20)
            expect(r.returncode == rc, "qern-map %s exited %d, not %d" % (args, r.returncode, rc))
            expect(text in r.stdout + r.stderr, "qern-map %s: %r not in %r" % (args, text, r.stdout + r.stderr))

        db_log = os.path.join(work, "qhst.log")
        database = subprocess.Popen([qern_peer, "--signature", "QHST", "--bus", address, "--log", db_log],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, text=True, env=env)
        procs.append(database)

        def db_send(line):
            database.stdin.write(line + "\n")
            database.stdin.flush()

        maps = os.path.join(work, "maps", "town")
        os.makedirs(maps)
        with open(os.path.join(maps, "Name.map"), "w") as f:
            json.dump(small_map(), f)
        env_vol = dict(env, QERN_VOLUMES="Work=" + work)
        m = Map(qern_map, address, work, "--greet", "QHST", env=env_vol)
        procs.append(m.proc)
        expect(m.stderr().count("\n") >= 1 and m.stderr().startswith("qern-map: http://127.0.0.1:"),
               "the start line comes first: " + m.stderr())

        # A second map with the same signature cannot run.
        r = subprocess.run([qern_map, "--bus", address, "--port", "0"], capture_output=True, text=True,
                           env=env, timeout=20, input="")
        expect(r.returncode == 1 and "KRT1 cannot run" in r.stderr, "a second KRT1: %r" % r.stderr)

        # Who may ask.
        for what, kwargs, status in [
                ("no token", dict(token=False), 403),
                ("a wrong token", dict(token=False, headers={"Authorization": "Bearer nope"}), 403),
                ("a token in the query", dict(token=False, path="/api/state?token=" + m.token), 200),
                ("the cookie", dict(token=False, headers={"Cookie": "a=b; qern_map_token=" + m.token}), 200),
                ("another Host", dict(host="evil.example:%d" % m.port), 403),
                ("another port in Host", dict(host="127.0.0.1:1"), 403),
                ("localhost", dict(host="localhost:%d" % m.port), 200)]:
            path = kwargs.pop("path", "/api/state")
            status_got, body, _ = m.request("GET", path, **kwargs)
            expect(status_got == status, "%s: %d, not %d (%r)" % (what, status_got, status, body))
        status, body, _ = m.request("POST", "/api/select", {"ids": []}, headers={"Origin": "http://evil.example"})
        expect(status == 403, "a POST from another site: %d" % status)
        status, _, _ = m.request("POST", "/api/select", {"ids": []},
                                 headers={"Origin": "http://127.0.0.1:%d" % m.port})
        expect(status == 200, "a POST from the page itself: %d" % status)
        status, _, resp = m.request("GET", "/?token=" + m.token, token=False)
        expect(status == 200 and "qern_map_token=" + m.token in (resp.getheader("Set-Cookie") or ""),
               "the page sets the token's cookie")

        # Only the page's own files: nothing a request names reaches the disk.
        for path, status in [("/app.js", 200), ("/leaflet/leaflet.js", 200), ("/style.css", 200),
                             ("/../../../../etc/passwd", 404), ("/%2e%2e/%2e%2e/etc/passwd", 404),
                             ("/leaflet/../index.html", 404), ("/etc/passwd", 404),
                             ("/leaflet/leaflet.js.map", 404), ("//etc/passwd", 404)]:
            got, body, _ = m.request("GET", path)
            expect(got == status, "GET %s: %d, not %d" % (path, got, status))
            expect(b"root:" not in body, "GET %s served a system file" % path)

        wait_for("the greeting", lambda: m.state()["database"] == "QHST")

        # The MAP message: Name.map in the folder, through the volume table.
        db_send("send KRT1 MSSG=MAP PATH=Work:maps:town OPTN=x")
        wait_for("the MAP message's map", lambda: m.state()["map"] == {"name": "Town", "features": 3})
        db_send("send KRT1 MSSG=MAP PATH=Nowhere:maps:")
        wait_for("a line for a folder on no volume", lambda: "on no volume known here" in m.stderr())

        # Bad API bodies: 400 with one line, nothing changed.
        before = m.state()
        for path, body in [("/api/select", "{"), ("/api/select", '{"ids":"x"}'),
                           ("/api/select", '{"ids":["0000000000000000"]}'), ("/api/select", "[]"),
                           ("/api/menu", '{"item":"one"}'), ("/api/map", '{"path":7}'),
                           ("/api/map", "\xff\xfe"), ("/api/alerts/close", "{")]:
            got, data, _ = m.request("POST", path, body)
            expect(got == 400, "POST %s %r: %d, not 400" % (path, body, got))
            reason = json.loads(data)["error"]
            expect(reason and "\n" not in reason, "a one-line reason: %r" % reason)
        status, _, _ = m.request("POST", "/api/select", "x" * (17 * 1024 * 1024))
        expect(status == 413, "a 17 MB body: %d" % status)
        expect(m.state() == before, "bad bodies changed the state")

        # Maps that are no maps are refused; the map stays.
        not_json = os.path.join(work, "notes.txt")
        with open(not_json, "w") as f:
            f.write("these are not the maps you are looking for\n")
        not_fc = os.path.join(work, "point.geojson")
        with open(not_fc, "w") as f:
            json.dump({"type": "Point", "coordinates": [1, 2]}, f)
        for path, reason in [(not_json, "not JSON"), (not_fc, "not a GeoJSON FeatureCollection"),
                             (os.path.join(work, "missing.geojson"), "cannot open the map"),
                             (work, "cannot read the map")]:
            got, data, _ = m.request("POST", "/api/map", {"path": path})
            expect(got == 400 and reason in json.loads(data)["error"],
                   "POST /api/map %s: %d %r" % (path, got, data))
            expect(reason in m.stderr(), "no line for %s" % path)
        expect(m.state()["map"] == {"name": "Town", "features": 3}, "a refused map replaced the map")

        # A ZONE that is no GeoJSON: a line, the zone stays.
        zone = '{\\"type\\":\\"Feature\\",\\"properties\\":{},\\"geometry\\":null}'
        db_send("send KRT1 MSSG=ZONE GEOJ=" + zone)
        wait_for("the zone", lambda: m.state()["zone"] is not None)
        db_send("send KRT1 MSSG=ZONE GEOJ=not-json")
        db_send('send KRT1 MSSG=ZONE "GEOJ={\\"type\\":\\"Point\\",\\"coordinates\\":[1,2]}"')
        wait_for("the lines for bad zones", lambda: m.stderr().count("ZONE: GEOJ is not") == 2)
        expect(m.state()["zone"]["type"] == "Feature", "a bad ZONE replaced the zone")

        # A SHOW of 100,000 lines.
        lst2 = "".join("%016d\\tL\\tTown\\r" % i for i in range(100000)) + IDS[1] + "\\tL\\tTown\\r"
        db_send('send KRT1 MSSG=SHOW "OPTN=DRAW YESSELECT" LST2=' + lst2)
        s = wait_for("the long SHOW", lambda: (lambda s: s if s["shown"] == [IDS[1]] else None)(m.state()))
        expect(len(s["missing"]) == 100000 and s["selected"] == [IDS[1]], "the long SHOW's state")
        expect("100000 objects are not on the map" in m.stderr(), "the long SHOW's line")

        # 100 open pages all hear a change; pages that go away free their place.
        streams = [Stream(m.port, m.token) for _ in range(100)]
        wait_for("100 pages to get the state", lambda: all(st.revisions for st in streams))
        expect(all(st.status == 200 for st in streams), "a page was refused")
        db_send("send KRT1 MSSG=ALRT TEXT=hello")
        wait_for("the alert", lambda: m.state()["alerts"] == ["hello"])
        revision = max(max(st.revisions) for st in streams)
        wait_for("every page to hear the alert", lambda: all(max(st.revisions) == revision for st in streams))
        expect(m.request("POST", "/api/alerts/close", "")[0] == 200, "the API under 100 pages")
        for st in streams:
            st.close()
        # More pages than may be open at once, one hundred after another: the
        # place of a page that went away is freed within a few seconds.
        for _ in range(3):
            time.sleep(5)
            batch = [Stream(m.port, m.token) for _ in range(100)]
            wait_for("another 100 pages", lambda: all(st.revisions for st in batch))
            expect(all(st.status == 200 for st in batch), "a page was refused")
            for st in batch:
                st.close()
        # A page that stops reading mid-stream holds up nobody.
        stuck = socket.create_connection(("127.0.0.1", m.port))
        stuck.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stuck.sendall(("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAuthorization: Bearer %s\r\n\r\n"
                       % (m.port, m.token)).encode())
        for i in range(30):
            db_send("send KRT1 MSSG=ALRT TEXT=%d" % i)
        wait_for("30 alerts while a page is stuck", lambda: len(m.state()["alerts"]) == 30, timeout=20)
        stuck.close()

        # A 50 MB map.
        big = os.path.join(work, "big.geojson")
        n = write_polygon_map(big, megabytes=50)
        t = time.monotonic()
        got, data, _ = m.request("POST", "/api/map", {"path": big})
        expect(got == 200, "the 50 MB map: %d %r" % (got, data[:200]))
        expect(json.loads(data)["map"] == {"name": "Big", "features": n}, "the 50 MB map's count")
        print("a 50 MB map of %d features opened in %.2fs" % (n, time.monotonic() - t))
        got, data, _ = m.request("GET", "/api/map")
        expect(got == 200 and len(data) == os.path.getsize(big), "the 50 MB map served whole")

        # BYE: the database is gone; a menu pick is refused.
        db_send('send KRT1 MSSG=MENU NAME=Share "ITMS=Get info;Link"')
        wait_for("the menu", lambda: m.state()["menu"] is not None)
        expect(m.request("POST", "/api/menu", {"item": 1})[0] == 200, "a menu pick")
        db_send("send KRT1 MSSG=BYE")
        wait_for("the BYE", lambda: m.state()["database"] is None)
        expect(m.request("POST", "/api/menu", {"item": 1})[0] == 409, "a pick with nobody to tell")

        m.quit()

        # The bus going away (the host that started it ended) ends the map quietly.
        m2 = Map(qern_map, address, work)
        procs.append(m2.proc)
        bus.terminate()
        bus.wait()
        rc = m2.proc.wait(timeout=20)
        expect(rc == 0, "a map whose bus went away exited %d" % rc)
        expect("lost the session bus" not in m2.stderr(), "a map whose bus went away complained")
        print("map server test: all cases passed")
        return 0
    finally:
        stop_all(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
