#!/usr/bin/env python3
"""The map page in a real browser, as a person uses it.

On a private bus: qern-peer stands for the database (QHST) and keeps a log of
what it receives; qern-map opens a small map and greets it. The database sets
a sharing menu, shows objects (one of them not on the map), sends a threat
zone and an alert. Headless Chromium, driven through the DevTools protocol,
opens the page; the test checks that the features, the shown objects and the
zone are drawn, clicks an object, shift-clicks another, opens the sharing
menu and picks an item, and sees the MHIT reach the database; it closes the
alert dialog as a user would. A screenshot is left in the build tree.

Usage: map_browser_test.py QERN_MAP QERN_PEER SCREENSHOT
Settings: QERN_BROWSER names the browser (else chromium-headless-shell or
chromium on PATH); without one the test is skipped (exit 77).
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request

from mapcdp import SKIP, fail, find_browser, start_browser, start_bus, stop_all, wait_for


def feature(fid, layer, name, geometry):
    props = {"layer": layer, "name": name}
    if fid is not None:
        props["id"] = fid
    return {"type": "Feature", "properties": props, "geometry": geometry}


def square(lng, lat, d):
    return {"type": "Polygon", "coordinates": [[[lng, lat], [lng + d, lat], [lng + d, lat + d],
                                                [lng, lat + d], [lng, lat]]]}


SCHOOL = "1100011010100001"
PLANT = "2200011010100002"
DEPOT = "2200011010100003"
ROAD = "3300011010100004"
WELL = "4400011010100005"
ABSENT = "9900011010100009"


def write_map(path):
    features = [
        feature(SCHOOL, "Schools", "Riverside School", square(10.00, 50.00, 0.004)),
        feature(PLANT, "Industry", "Chlorine plant", square(10.010, 50.002, 0.005)),
        feature(DEPOT, "Industry", "Fuel depot", square(10.003, 50.008, 0.003)),
        feature(ROAD, "Roads", "Main road", {"type": "LineString",
                                              "coordinates": [[9.995, 50.006], [10.02, 50.006]]}),
        feature(WELL, "Water", "Well 4", {"type": "Point", "coordinates": [10.016, 50.012]}),
        feature(None, "Roads", "A track without an id",
                {"type": "LineString", "coordinates": [[9.998, 49.998], [10.0, 50.012]]}),
    ]
    with open(path, "w") as f:
        json.dump({"type": "FeatureCollection", "name": "Testtown", "features": features}, f)
    return len(features)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    qern_map, qern_peer, screenshot = sys.argv[1:4]
    browser = find_browser()
    if browser is None:
        print("skip: no headless Chromium (chromium-headless-shell or chromium on PATH, or "
              "QERN_BROWSER); scripts/install-deps.sh installs one")
        return SKIP
    try:
        import websocket  # noqa: F401
    except ImportError:
        print("skip: Python's websocket module is missing (python3-websocket)")
        return SKIP

    work = tempfile.mkdtemp(prefix="qern-map-browser-")
    procs = []
    env = dict(os.environ)
    for k in ("DBUS_SESSION_BUS_ADDRESS", "QERN_SIGNATURE", "QERN_PEER_LOG", "QERN_MAP_TOKEN"):
        env.pop(k, None)
    try:
        bus, address = start_bus(work)
        procs.append(bus)

        db_log = os.path.join(work, "qhst.log")
        database = subprocess.Popen([qern_peer, "--signature", "QHST", "--bus", address,
                                     "--log", db_log], stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    text=True, env=env)
        procs.append(database)
        wait_for("the database peer", lambda: "running" in database.stderr.readline())

        def db_send(line):
            database.stdin.write(line + "\n")
            database.stdin.flush()

        def db_received(message):
            if not os.path.exists(db_log):
                return []
            found = []
            with open(db_log) as f:
                for line in f:
                    params = dict((k, v) for k, _, v in json.loads(line)["params"])
                    if params.get("MSSG") == message:
                        found.append(params)
            return found

        map_file = os.path.join(work, "Testtown.geojson")
        n_features = write_map(map_file)
        map_err = open(os.path.join(work, "map.err"), "w+")
        qmap = subprocess.Popen([qern_map, "--bus", address, "--port", "0", "--map", map_file,
                                 "--greet", "QHST"], stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=map_err, text=True, env=env)
        procs.append(qmap)

        def start_line():
            map_err.seek(0)
            for line in map_err:
                if line.startswith("qern-map: http://"):
                    return line.split("qern-map: ", 1)[1].strip()
            return None
        url = wait_for("qern-map's address", start_line)
        token = url.split("token=", 1)[1]
        base = url.split("/?", 1)[0]

        def state():
            req = urllib.request.Request(base + "/api/state",
                                         headers={"Authorization": "Bearer " + token})
            with urllib.request.urlopen(req, timeout=5) as r:
                return json.load(r)

        wait_for("the map to greet the database", lambda: state()["database"] == "QHST")
        db_send('send KRT1 MSSG=MENU "NAME=Share with VESKO" "ITMS=Get info;Link;Unlink"')
        lst2 = "\\r".join("%s\\tIndustry\\tTesttown" % i for i in (PLANT, DEPOT, ABSENT))
        db_send('send KRT1 MSSG=SHOW "OPTN=DRAW YES" "LST2=%s\\r"' % lst2)
        zone = {"type": "Feature", "properties": {"distance_m": 850, "request": "chlorine"},
                "geometry": {"type": "Polygon", "coordinates": [[[10.012, 50.004], [10.03, 50.016],
                                                                 [10.03, 49.996], [10.012, 50.004]]]}}
        db_send("send KRT1 MSSG=ZONE GEOJ=" + json.dumps(zone, separators=(",", ":"))
                .replace("\\", "\\\\").replace('"', '\\"'))
        wait_for("the menu, the shown objects and the zone",
                 lambda: (lambda s: s["menu"] and len(s["shown"]) == 2 and s["zone"])(state()))

        # The browser, on a fresh profile, with nothing from the network.
        chrome, dt = start_browser(browser, os.path.join(work, "profile"))
        procs.append(chrome)
        dt.call("Page.enable")
        dt.call("Page.navigate", url=url)

        wait_for("the page to draw the map", lambda: dt.js(
            "window.qernMap ? qernMap.drawnFeatures() : 0") == n_features)
        layers = dt.js("qernMap.layers()")
        if sorted(layers) != ["Industry", "Roads", "Schools", "Water"]:
            fail("the legend's layers: %r" % layers)
        legend = dt.js("[...document.querySelectorAll('#legend input')].length")
        if legend != 4:
            fail("the legend has %r toggles, not 4" % legend)
        wait_for("the shown objects to be highlighted",
                 lambda: sorted(dt.js("qernMap.highlighted()")) == sorted([PLANT, DEPOT]))
        if not dt.js("qernMap.zoneDrawn()"):
            fail("the threat zone is not drawn")
        if "850 m" not in dt.js("document.querySelector('.zone-label').textContent"):
            fail("the zone's label does not tell its distance")
        missing = dt.js("document.getElementById('missing-list').textContent")
        if ABSENT not in missing:
            fail("the missing ID is not listed: %r" % missing)
        if "Share with VESKO" not in dt.js("document.getElementById('menu-button').textContent"):
            fail("the sharing menu's title is not on its button")

        # A click selects the school; a shift-click adds the well.
        point = dt.js("qernMap.pointOf(%s)" % json.dumps(SCHOOL))
        dt.click(point["x"], point["y"])
        wait_for("the click to select the school", lambda: state()["selected"] == [SCHOOL])
        point = dt.js("qernMap.pointOf(%s)" % json.dumps(WELL))
        dt.click(point["x"], point["y"], shift=True)
        wait_for("the shift-click to add the well",
                 lambda: state()["selected"] == [SCHOOL, WELL])
        wait_for("the page to draw the selection",
                 lambda: sorted(dt.js("qernMap.selectedDrawn()")) == sorted([SCHOOL, WELL]))

        # The user opens the sharing menu and picks its first item.
        dt.click_element("#menu-button")
        wait_for("the menu to open", lambda: dt.js("!document.getElementById('menu-items').hidden"))
        dt.click_element("#menu-items li[data-item='1']")
        hits = wait_for("the MHIT to reach the database", lambda: db_received("MHIT"))
        hit = hits[0]
        if hit.get("ITEM") != "1" or hit.get("SIGN") != "KRT1" or hit.get("PSIG") != "KRT1":
            fail("the MHIT: %r" % hit)

        # The database asks for the selection as the plug-in does after a GETINFO.
        db_send('send KRT1 MSSG=MYOD XTRA=GETINFO OPTN=SELECTED')
        yrod = wait_for("the YROD", lambda: db_received("YROD"))[0]
        if yrod.get("NUM ") != "2" or yrod.get("XTRA") != "GETINFO":
            fail("the YROD: %r" % yrod)
        if yrod.get("LST2") != "%s\tSchools\tTesttown\r%s\tWater\tTesttown\r" % (SCHOOL, WELL):
            fail("the YROD's LST2: %r" % yrod.get("LST2"))

        # An alert comes up as a dialog; the user closes it.
        db_send('send KRT1 MSSG=ALRT "TEXT=Select one object only." ICON=2')
        wait_for("the alert dialog", lambda: dt.js("document.getElementById('alert').open"))
        if dt.js("document.getElementById('alert-text').textContent") != "Select one object only.":
            fail("the dialog's text")
        shot = dt.call("Page.captureScreenshot", format="png")["data"]
        with open(screenshot, "wb") as f:
            f.write(base64.b64decode(shot))
        dt.click_element("#alert-ok")
        wait_for("the alert to close", lambda: state()["alerts"] == [])
        if dt.js("document.getElementById('alert').open"):
            fail("the dialog stays open")

        print("browser test: %d features drawn, 2 shown, zone drawn, MHIT item 1 received; "
              "screenshot %s" % (n_features, screenshot))
        qmap.stdin.write("quit\n")
        qmap.stdin.flush()
        if qmap.wait(timeout=10) != 0:
            fail("qern-map ended with %r" % qmap.returncode)
        return 0
    finally:
        stop_all(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
