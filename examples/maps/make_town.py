#!/usr/bin/env python3
"""make_town.py: writes the sample town Ostervale into examples/maps/Ostervale/.

  python3 examples/maps/make_town.py [FOLDER]

Ostervale is a small fictional town on the plains (38.62 N, 98.20 W), drawn
from a fixed seed, so the files come out the same on every run:

  Name.map      the map: a GeoJSON FeatureCollection named "Ostervale"; each
                feature has the properties id (its 16-digit map-object ID),
                layer and name
  objects.txt   the map-object index: one object a line (ID, tab, layer, tab,
                name), in the order the ZEB functions keep, so they never need
                to write a sorted copy beside it
  records.txt   the database's records of the town: ZEB ID, name, kind,
                latitude and longitude of its main object, and what the
                planners know of it, tab-separated

A map-object ID is "11", the record's item number (4 digits), its group (3),
the object's layer (2) and its number within the layer (5). All of the town
is group 101; each record (a school, a clinic, a water works, a plant, a farm,
a road, the river) owns its objects on several layers, so the record of
'1100331010400002' (item 33, layer 4, object 2) is 'B101000033'.
"""
import json
import math
import os
import random
import sys

GROUP = 101
MAP_NAME = "Ostervale"
CENTRE_LAT, CENTRE_LON = 38.62, -98.20
LAYERS = {1: "SCHOOLS", 2: "CLINICS", 3: "WELLS", 4: "TANKS", 5: "RIVER", 6: "ROADS", 7: "SITES"}

# Metres east and north of the town centre to degrees: the town is a few
# kilometres across, so a flat plane around its centre is exact enough.
M_PER_DEG_LAT = 111132.954 - 559.822 * math.cos(2 * math.radians(CENTRE_LAT))
M_PER_DEG_LON = 111412.84 * math.cos(math.radians(CENTRE_LAT))


def lonlat(x, y):
    return [round(CENTRE_LON + x / M_PER_DEG_LON, 6), round(CENTRE_LAT + y / M_PER_DEG_LAT, 6)]


rng = random.Random(20)
features = []   # (layer, object number, feature)
records = []    # (item, name, kind, (x, y), details)
next_object = {layer: 0 for layer in LAYERS}


def object_id(item, layer):
    next_object[layer] += 1
    return "11%04d%03d%02d%05d" % (item, GROUP, layer, next_object[layer])


def add(item, layer, name, geometry):
    oid = object_id(item, layer)
    features.append((layer, next_object[layer], {
        "type": "Feature",
        "properties": {"id": oid, "layer": LAYERS[layer], "name": name},
        "geometry": geometry}))


def point(item, layer, name, x, y):
    add(item, layer, name, {"type": "Point", "coordinates": lonlat(x, y)})


def line(item, layer, name, xys):
    add(item, layer, name, {"type": "LineString", "coordinates": [lonlat(x, y) for x, y in xys]})


def site(item, name, x, y, w, h):
    ring = [(x - w / 2, y - h / 2), (x + w / 2, y - h / 2), (x + w / 2, y + h / 2),
            (x - w / 2, y + h / 2), (x - w / 2, y - h / 2)]
    add(item, 7, name + " (site)", {"type": "Polygon", "coordinates": [[lonlat(a, b) for a, b in ring]]})


def record(item, name, kind, x, y, details):
    records.append((item, name, kind, (x, y), details))


def jitter(v, by):
    return v + rng.uniform(-by, by)


# The street grid: streets run east-west, avenues north-south, a block is
# 275 m by 250 m.
STREETS = ["Cedar Street", "Elm Street", "Main Street", "Oak Street", "Pine Street",
           "Walnut Street", "Maple Street"]
AVENUES = ["%s Avenue" % n for n in ("1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th")]
STREET_Y = [-600 + 250 * i for i in range(len(STREETS))]
AVENUE_X = [-1000 + 275 * i for i in range(len(AVENUES))]


def block(col, row, dx=0.0, dy=0.0):
    """The centre of the block east of avenue col and north of street row."""
    return AVENUE_X[col] + 137.5 + dx, STREET_Y[row] + 125 + dy


# The river Salt Fork runs west to east south of the town.
def river_y(x):
    return -1000 + 150 * math.sin(x / 600) + 60 * math.sin(x / 230 + 1)


# Schools: a building, its grounds and, at some, a heating tank.
SCHOOLS = [
    ("Ostervale High School", 2, 4, "640 pupils, 58 staff; shelter-in-place plan on file", "propane, 1,000 gal"),
    ("Prairie View Elementary", 6, 5, "310 pupils, 28 staff", "heating oil, 2,000 gal"),
    ("Lincoln Elementary", 1, 1, "275 pupils, 24 staff", None),
    ("Salt Fork Middle School", 4, 0, "420 pupils, 37 staff; 0.6 km from Salt Fork Chemical", "propane, 500 gal"),
    ("St. Brigid School", 5, 2, "180 pupils, 16 staff", None),
    ("Meadowlark Elementary", 7, 3, "240 pupils, 21 staff", "heating oil, 1,500 gal"),
    ("Ostervale Christian Academy", 0, 5, "150 pupils, 14 staff", None),
    ("Little Sprouts Preschool", 3, 2, "60 children, 9 staff; children under 5", None),
]
item = 0
for name, col, row, details, tank in SCHOOLS:
    item += 1
    x, y = block(col, row, jitter(0, 30), jitter(0, 25))
    record(item, name, "school", x, y, details + ("; tank: " + tank if tank else ""))
    point(item, 1, name, x, y)
    site(item, name, x, y, 180, 140)
    if tank:
        point(item, 4, "%s tank (%s)" % (name, tank), x + 70, y - 50)

# Clinics and the hospital.
CLINICS = [
    ("Ostervale Community Hospital", 3, 5, "48 beds, emergency room; backup generator",
     ["liquid oxygen, 3,000 gal", "diesel, 5,000 gal"], True),
    ("Main Street Clinic", 4, 2, "family practice, 12 staff", [], False),
    ("Salt Fork Family Medicine", 6, 1, "8 staff; sees patients until 8 pm", [], False),
    ("Prairie Dental", 2, 2, "6 staff", ["nitrous oxide cylinders"], False),
    ("County Health Department", 1, 3, "vaccine stores; the county's public-health officer", [], False),
]
item = 10
for name, col, row, details, tanks, well in CLINICS:
    item += 1
    x, y = block(col, row, jitter(0, 30), jitter(0, 25))
    record(item, name, "clinic", x, y, details + "".join("; tank: " + t for t in tanks))
    point(item, 2, name, x, y)
    site(item, name, x, y, 150, 110)
    for k, t in enumerate(tanks):
        point(item, 4, "%s tank %d (%s)" % (name, k + 1, t), x - 55 + 35 * k, y - 40)
    if well:
        point(item, 3, "%s well" % name, x + 60, y + 35)

# The water works: well fields and their chlorine and storage tanks.
WATER = [
    ("North Field Water Works", -700, 1450, 12, ["chlorine, 2 ton cylinders", "treated water, 500,000 gal"],
     "the town's main supply, 2.1 million gal a day"),
    ("Riverside Well Field", 1750, -700, 8, ["chlorine, 1 ton cylinder"], "standby supply, 0.8 million gal a day"),
]
item = 20
for name, cx, cy, wells, tanks, details in WATER:
    item += 1
    record(item, name, "water works", cx, cy, "%s; %d wells; tanks: %s" % (details, wells, "; ".join(tanks)))
    site(item, name, cx, cy, 600, 360)
    for w in range(wells):
        wx = cx - 250 + (w % 4) * 165 + jitter(0, 15)
        wy = cy - 130 + (w // 4) * 110 + jitter(0, 15)
        point(item, 3, "%s well %d" % (name, w + 1), wx, wy)
    for k, t in enumerate(tanks):
        point(item, 4, "%s tank %d (%s)" % (name, k + 1, t), cx - 40 + 80 * k, cy - 160)

# Plants and depots that store hazardous chemicals.
PLANTS = [
    ("Ostervale Farmers Co-op", 1900, 600, ["anhydrous ammonia, 12,000 gal"] * 4 + ["diesel, 10,000 gal"],
     1, "fertiliser and fuel; ammonia nurse tanks filled in spring"),
    ("Prairie Gas & Propane", -1500, -300, ["propane, 30,000 gal"] * 3 + ["propane, 1,000 gal"] * 2,
     0, "bulk propane depot"),
    ("Salt Fork Chemical", 600, -820,
     ["chlorine, 90 ton rail car", "chlorine, 1 ton cylinders", "sulfuric acid, 20,000 gal",
      "sodium hydroxide, 15,000 gal", "hydrochloric acid, 8,000 gal", "methanol, 25,000 gal"],
     2, "water-treatment chemicals; 40 staff on two shifts"),
    ("Heartland Grain Elevator", -1350, 900, ["phosphine fumigant", "diesel, 4,000 gal"],
     0, "grain fumigated in summer"),
    ("Ostervale Wastewater Plant", -400, -850, ["chlorine, 1 ton cylinders", "sodium hypochlorite, 6,000 gal",
                                               "sulfur dioxide, 1 ton cylinder"],
     0, "discharges to the Salt Fork"),
    ("Main Street Fuel Stop", 950, 0, ["gasoline, 12,000 gal (underground)"] * 2 + ["diesel, 8,000 gal (underground)"],
     0, "open 24 hours"),
]
item = 30
for name, cx, cy, tanks, wells, details in PLANTS:
    item += 1
    record(item, name, "plant", cx, cy, details + "; tanks: " + "; ".join(tanks))
    site(item, name, cx, cy, 260, 180)
    for k, t in enumerate(tanks):
        point(item, 4, "%s tank %d (%s)" % (name, k + 1, t), cx - 90 + (k % 4) * 60, cy - 30 + (k // 4) * 55)
    for w in range(wells):
        point(item, 3, "%s well %d" % (name, w + 1), cx + 100, cy + 60 - 40 * w)

# Farms around the town: wells and tanks.
FARMS = ["Miller", "Hollis", "Brandt", "Okafor", "Lindqvist", "Running Horse", "Vasquez", "Pruitt",
         "Kessler", "Nakamura", "Dunmore", "Abernathy"]
item = 40
for k, family in enumerate(FARMS):
    item += 1
    angle = 2 * math.pi * k / len(FARMS) + rng.uniform(-0.15, 0.15)
    r = rng.uniform(2400, 3300)
    cx, cy = r * math.cos(angle), r * math.sin(angle)
    if abs(cy - river_y(cx)) < 250:
        cy += 400
    wells, tanks = rng.randint(2, 4), rng.randint(1, 3)
    kinds = ["anhydrous ammonia nurse tank, 1,000 gal", "diesel, 1,000 gal", "pesticide store"]
    record(item, "%s Farm" % family, "farm", cx, cy, "%d wells; tanks: %s" % (wells, "; ".join(kinds[:tanks])))
    site(item, "%s Farm" % family, cx, cy, 400, 300)
    for w in range(wells):
        point(item, 3, "%s Farm well %d" % (family, w + 1), jitter(cx, 150), jitter(cy, 110))
    for t in range(tanks):
        point(item, 4, "%s Farm tank %d (%s)" % (family, t + 1, kinds[t]), cx - 40 + 40 * t, cy + 20)

# Roads: each street or avenue a record, its blocks the objects.
item = 60
west, east = AVENUE_X[0] - 200, AVENUE_X[-1] + 200
south, north = STREET_Y[0] - 150, STREET_Y[-1] + 150
for name, y in zip(STREETS, STREET_Y):
    item += 1
    xs = [west] + AVENUE_X + [east]
    record(item, name, "road", 0, y, "town street, %d blocks" % (len(xs) - 1))
    for a, b in zip(xs, xs[1:]):
        line(item, 6, name, [(a, y), (b, y)])
for name, x in zip(AVENUES, AVENUE_X):
    item += 1
    ys = [south] + STREET_Y + [north]
    record(item, name, "road", x, 0, "town avenue, %d blocks" % (len(ys) - 1))
    for a, b in zip(ys, ys[1:]):
        line(item, 6, name, [(x, a), (x, b)])
item += 1
record(item, "Route 14", "road", 150, 0, "state highway, north-south; crosses the Salt Fork on the Route 14 bridge")
ys = [-3400, -2400, -1600, river_y(150) - 60, river_y(150) + 60, south, north, 1800, 2600, 3400]
for a, b in zip(ys, ys[1:]):
    line(item, 6, "Route 14" + (" bridge" if a == river_y(150) - 60 else ""), [(150, a), (150, b)])
item += 1
record(item, "County Road 9", "road", 0, 1800, "county road, east-west; the evacuation route north of town")
xs = [-3400 + 850 * i for i in range(9)]
for a, b in zip(xs, xs[1:]):
    line(item, 6, "County Road 9", [(a, 1800), (b, 1800)])

# The river, in reaches of 150 m.
item = 90
record(item, "Salt Fork", "river", 0, river_y(0), "river through the south of the county; water intake of Riverside Well Field")
x = -3600
while x < 3600:
    xs = [x + 25 * i for i in range(7)]
    line(item, 5, "Salt Fork", [(v, river_y(v)) for v in xs])
    x += 150

# Every object's ID is new; the index is in the ZEB order (group, kind, item,
# layer, object), which for one group and layers 1 to 9 is (item, layer, object).
ids = [f["properties"]["id"] for _, _, f in features]
assert len(set(ids)) == len(ids)
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), MAP_NAME)
os.makedirs(folder, exist_ok=True)
features.sort(key=lambda t: (t[0], t[1]))
with open(os.path.join(folder, "Name.map"), "w", encoding="utf-8") as out:
    out.write('{"type": "FeatureCollection", "name": %s, "features": [\n' % json.dumps(MAP_NAME))
    out.write(",\n".join(json.dumps(f, separators=(",", ":")) for _, _, f in features))
    out.write("\n]}\n")
index = sorted(features, key=lambda t: (int(t[2]["properties"]["id"][2:6]), t[0], t[1]))
with open(os.path.join(folder, "objects.txt"), "w", encoding="utf-8") as out:
    for _, _, f in index:
        p = f["properties"]
        out.write("%s\t%s\t%s\n" % (p["id"], p["layer"], p["name"]))
with open(os.path.join(folder, "records.txt"), "w", encoding="utf-8") as out:
    for item, name, kind, (x, y), details in sorted(records):
        lon, lat = lonlat(x, y)
        out.write("B%d%06d\t%s\t%s\t%.6f\t%.6f\t%s\n" % (GROUP, item, name, kind, lat, lon, details))
print("%s: %d objects of %d records on %d layers" % (folder, len(features), len(records), len(LAYERS)))
