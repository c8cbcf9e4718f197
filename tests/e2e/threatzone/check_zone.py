#!/usr/bin/env python3
"""check_zone.py FILE LAT LON FROM POINTS REQUEST: checks a threat zone's GeoJSON
against the plug-in's footprint (POINTS: the raw VSKOGetPlumePoints text, CR
ended). Distances and bearings on the ground are measured on the WGS 84
ellipsoid (Vincenty's inverse formula), independently of how the zone was made.
Prints nothing and exits 0 when all holds; else names the first fault."""
import json
import math
import sys

A, F = 6378137.0, 1 / 298.257223563
B = A * (1 - F)


def inverse(lat1, lon1, lat2, lon2):
    """Distance (m) and initial bearing (degrees from north) from 1 to 2."""
    if (lat1, lon1) == (lat2, lon2):
        return 0.0, 0.0
    L = math.radians(lon2 - lon1)
    U1 = math.atan((1 - F) * math.tan(math.radians(lat1)))
    U2 = math.atan((1 - F) * math.tan(math.radians(lat2)))
    sU1, cU1, sU2, cU2 = math.sin(U1), math.cos(U1), math.sin(U2), math.cos(U2)
    lam = L
    for _ in range(200):
        sl, cl = math.sin(lam), math.cos(lam)
        ss = math.hypot(cU2 * sl, cU1 * sU2 - sU1 * cU2 * cl)
        cs = sU1 * sU2 + cU1 * cU2 * cl
        sigma = math.atan2(ss, cs)
        sa = cU1 * cU2 * sl / ss
        c2a = 1 - sa * sa
        c2sm = cs - 2 * sU1 * sU2 / c2a if c2a else 0.0
        C = F / 16 * c2a * (4 + F * (4 - 3 * c2a))
        prev = lam
        lam = L + (1 - C) * F * sa * (sigma + C * ss * (c2sm + C * cs * (-1 + 2 * c2sm * c2sm)))
        if abs(lam - prev) < 1e-12:
            break
    u2 = c2a * (A * A - B * B) / (B * B)
    k1 = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)))
    a1 = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)))
    ds = k1 * ss * (c2sm + k1 / 4 * (cs * (-1 + 2 * c2sm * c2sm)
                                     - k1 / 6 * c2sm * (-3 + 4 * ss * ss) * (-3 + 4 * c2sm * c2sm)))
    s = B * a1 * (sigma - ds)
    bearing = math.degrees(math.atan2(cU2 * math.sin(lam), cU1 * sU2 - sU1 * cU2 * math.cos(lam)))
    return s, bearing % 360


def fail(why):
    print("check_zone: " + why)
    sys.exit(1)


def main():
    path, lat, lon, frm, points_text, request = sys.argv[1:7]
    lat, lon, frm = float(lat), float(lon), float(frm)
    lines = points_text.split("\r")
    if lines[-1] != "":
        fail("the footprint does not end with a CR")
    D = float(lines[0])
    pts = [tuple(map(float, l.split(","))) for l in lines[1:-1]]
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    if doc.get("type") != "FeatureCollection":
        fail("not a FeatureCollection")
    kinds = [(f.get("type"), f["geometry"]["type"]) for f in doc["features"]]
    if kinds != [("Feature", "Polygon"), ("Feature", "Point")]:
        fail("features %s, expected a Polygon and a Point" % kinds)
    zone, release = doc["features"]
    if release["geometry"]["coordinates"] != [lon, lat]:
        fail("the release point is %s" % release["geometry"]["coordinates"])
    props = zone["properties"]
    if props.get("distance_m") != D or props.get("request") != request:
        fail("properties %s, expected distance_m %s and the request" % (props, D))
    rings = zone["geometry"]["coordinates"]
    if len(rings) != 1:
        fail("%d rings" % len(rings))
    ring = rings[0]
    mirrored = [p for p in reversed(pts) if p[1] != 0]
    expected = [(0.0, 0.0)] + pts + [(x, -y) for x, y in mirrored] + [(0.0, 0.0)]
    if len(ring) != len(expected):
        fail("%d positions, expected %d" % (len(ring), len(expected)))
    if ring[0] != [lon, lat] or ring[-1] != [lon, lat]:
        fail("the ring does not start and end at the release point")
    # Each corner lies where the footprint puts it, within what the tangent
    # plane promises (0.6 d^2 tan(lat) / R) and the 7 decimals (about 1 cm).
    downwind = (frm + 180) % 360
    for (x, y), (plon, plat) in zip(expected, ring):
        d = math.hypot(x, y)
        s, bearing = inverse(lat, lon, plat, plon)
        want = (downwind + math.degrees(math.atan2(y, x))) % 360
        off = math.radians((bearing - want + 180) % 360 - 180)
        miss = math.sqrt(max(0.0, s * s + d * d - 2 * s * d * math.cos(off)))
        bound = 0.02 + 0.6 * d * d * abs(math.tan(math.radians(lat))) / 6371000
        if miss > bound:
            fail("the point %s,%s lies %.3f m from where it belongs (%.3f m from the release "
                 "at %.3f degrees); at most %.3f m allowed" % (x, y, miss, s, bearing, bound))
    # An outer ring runs counter-clockwise: its signed area (lon, lat) is positive.
    area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ring, ring[1:]))
    if area <= 0:
        fail("the ring runs clockwise")


main()
