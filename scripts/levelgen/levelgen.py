#!/usr/bin/env python3
"""Writes a battle royale level's scene from its short description.

    scripts/levelgen/levelgen.py content/levels/battleroyale.description.json \
        content/scenes/battleroyale.json

The description (JSON; docs/ARCHITECTURE.md, "The battle royale level and its generator", lists
its keys) names the seed, the terrain's hills and coast, lakes, towns (where, how many houses,
which kinds), the roads between them, the props, loot, bots, cars and the aeroplane's ring. The
same description always gives the same file, byte for byte; `--check` compares instead of
writing and fails on a difference. Only the standard library is used."""

import argparse
import json
import math
import os
import random
import sys

sys.dont_write_bytecode = True  # runs from the tests too: no compiled files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terrain_model import TerrainModel  # noqa: E402

STREET_GAP = 34.0  # metres between parallel streets of a town
HOUSE_SETBACK = 11.0  # metres from a street's middle to the houses' centres
HOUSE_PITCH = 15.0  # metres between neighbouring houses along a street
LAKE_REACH = 1.85  # a lake's water plane, in radii from its centre: past its flat's blend


class DescriptionError(Exception):
    pass


def r2(value):
    """Rounds for the file: two decimals, and no negative zero."""
    value = round(float(value), 2)
    return 0.0 if value == 0 else value


def vec(*values):
    return [r2(v) for v in values]


def need(obj, key, kind, where):
    if key not in obj:
        raise DescriptionError(f"{where}: \"{key}\" is missing")
    value = obj[key]
    if kind is float and isinstance(value, int) and not isinstance(value, bool):
        value = float(value)
    if not isinstance(value, kind) or isinstance(value, bool) and kind is not bool:
        raise DescriptionError(f"{where}: \"{key}\" must be {kind.__name__}")
    return value


def point(value, where):
    if (not isinstance(value, list) or len(value) != 2 or
            not all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in value)):
        raise DescriptionError(f"{where}: expected [x, z]")
    return float(value[0]), float(value[1])


class Level:
    def __init__(self, description, templates_dir):
        self.d = description
        self.templates_dir = templates_dir
        self.rng = random.Random(need(description, "seed", int, "description"))
        t = need(description, "terrain", dict, "description")
        self.size = need(t, "size", float, "terrain")
        if self.size < 100:
            raise DescriptionError("terrain: \"size\" must be at least 100 metres")
        self.half = self.size / 2
        self.hill = need(t, "hillHeight", float, "terrain")
        self.water = need(t, "waterLevel", float, "terrain")
        self.terrain_desc = t
        self.towns = self._towns()
        self.flats = [(tw["cx"] + self.half, tw["cz"] + self.half, tw["radius"], tw["height"])
                      for tw in self.towns]
        self.lakes = self._lakes()
        self.flats += [(lake["x"] + self.half, lake["z"] + self.half, lake["radius"], lake["floor"])
                       for lake in self.lakes]
        self.model = self._model(self.flats)
        # The world's y of the terrain's corner: the water's surface is at world height 0.
        self.base = -self.water

    def _model(self, flats):
        t = self.terrain_desc
        return TerrainModel(self.size, self.hill, self.size, need(t, "resolution", int, "terrain"),
                            self.d["seed"], need(t, "octaves", int, "terrain"),
                            need(t, "roughness", float, "terrain"),
                            need(t, "coast", float, "terrain"), flats)

    # --- lakes ---

    def _lakes(self):
        """A lake is a flat sunk below a water surface of its own. The surface lies half a
        metre below the lowest natural ground of the square its plane covers (LAKE_REACH
        radii each way, past where the flat blends back), so the plane shows only over the
        hollow."""
        bare = self._model([])
        lakes = []
        for i, lake in enumerate(self.d.get("lakes", [])):
            where = f"lakes[{i}]"
            x, z = point(need(lake, "at", list, where), where + ".at")
            radius = need(lake, "radius", float, where)
            depth = need(lake, "depth", float, where)
            reach = radius * LAKE_REACH
            if radius <= 0 or depth <= 0 or max(abs(x), abs(z)) + reach > self.half:
                raise DescriptionError(f"{where}: radius and depth must be positive and the "
                                       "lake inside the terrain")
            steps = int(2 * reach // 4) + 1
            lowest = min(bare.natural_at(x + self.half - reach + 2 * reach * a / steps,
                                         z + self.half - reach + 2 * reach * b / steps)
                         for a in range(steps + 1) for b in range(steps + 1))
            level = lowest - 0.5
            if level - depth < 0:
                raise DescriptionError(f"{where}: the ground there is too low for a lake")
            lakes.append({"name": need(lake, "name", str, where), "x": x, "z": z,
                          "radius": radius, "reach": reach, "level": level,
                          "floor": level - depth})
        return lakes

    def in_lake(self, x, z):
        return any(math.hypot(x - lake["x"], z - lake["z"]) < lake["reach"] for lake in self.lakes)

    # --- towns ---

    def footprint(self, kind):
        """Width and depth of a building template's floor."""
        path = os.path.join(self.templates_dir, "buildings", kind + ".json")
        try:
            with open(path, encoding="utf-8") as f:
                template = json.load(f)
        except OSError:
            raise DescriptionError(f"no building template \"{kind}\" ({path})") from None
        for child in template.get("children", []):
            if child.get("name") == "Floor":
                scale = child.get("scale", [1, 1, 1])
                return float(scale[0]), float(scale[2])
        raise DescriptionError(f"building template \"{kind}\" has no Floor child")

    def _towns(self):
        bare = self._model([])
        towns = []
        names = set()
        for i, town in enumerate(need(self.d, "towns", list, "description")):
            where = f"towns[{i}]"
            name = need(town, "name", str, where)
            if name in names or "/" in name or not name:
                raise DescriptionError(f"{where}: town names must be unique, non-empty, no '/'")
            names.add(name)
            x, z = point(need(town, "at", list, where), where + ".at")
            if abs(x) > self.half - 60 or abs(z) > self.half - 60:
                raise DescriptionError(f"{where}: the town must stand 60 m inside the terrain")
            count = need(town, "houses", int, where)
            per_row = town.get("perRow", 4)
            kinds = need(town, "kinds", list, where)
            if count < 1 or not isinstance(per_row, int) or per_row < 1 or not kinds:
                raise DescriptionError(f"{where}: needs houses >= 1, perRow >= 1 and kinds")
            heading = float(town.get("heading", 0))
            houses = []
            # Houses face the streets from both sides; streets run along the town's x axis at
            # z = 0, +STREET_GAP, -STREET_GAP, ... until every house has its place.
            slot = 0
            while len(houses) < count:
                street = slot // (2 * per_row)
                side = 1 if (slot // per_row) % 2 == 0 else -1
                index = slot % per_row
                street_z = STREET_GAP * ((street + 1) // 2) * (1 if street % 2 else -1) \
                    if street else 0.0
                lx = (index - (per_row - 1) / 2) * HOUSE_PITCH
                lz = street_z + side * HOUSE_SETBACK
                kind = kinds[len(houses) % len(kinds)]
                if not isinstance(kind, str):
                    raise DescriptionError(f"{where}.kinds: template names are strings")
                width, depth = self.footprint(kind)
                if width > HOUSE_PITCH - 1 or depth > 2 * (STREET_GAP / 2 - HOUSE_SETBACK) - 1:
                    raise DescriptionError(f"{where}: building \"{kind}\" ({width} x {depth} m) "
                                           "is too big for a town's plots")
                # Rotation 0 faces the door to -z: the houses north of a street keep it.
                houses.append({"kind": kind, "lx": lx, "lz": lz, "yaw": 0.0 if side > 0 else 180.0,
                               "width": width, "depth": depth, "street": street_z})
                slot += 1
            streets = sorted({h["street"] for h in houses})
            reach = max(math.hypot(abs(h["lx"]) + h["width"] / 2, abs(h["lz"]) + h["depth"] / 2)
                        for h in houses)
            radius = reach + 8
            natural = bare.natural_at(x + self.half, z + self.half)
            height = max(natural, self.water + 2.5)
            towns.append({"name": name, "cx": x, "cz": z, "heading": heading, "houses": houses,
                          "streets": streets, "radius": radius, "height": height,
                          "extent": (per_row - 1) / 2 * HOUSE_PITCH + 10})
        if not 1 <= len(towns) <= 8:
            raise DescriptionError("description: give 1 to 8 towns")
        return towns

    def town_point(self, town, lx, lz):
        """World (x, z) of a point in a town's own frame."""
        a = math.radians(town["heading"])
        # A yaw of `heading` degrees turns the town's +z towards +x, as rotations do in the game.
        return (town["cx"] + lx * math.cos(a) + lz * math.sin(a),
                town["cz"] - lx * math.sin(a) + lz * math.cos(a))

    def ground(self, x, z):
        """World height of the terrain's surface at world (x, z)."""
        return self.base + self.model.height(x + self.half, z + self.half)

    def town_y(self, town):
        return self.base + town["height"]

    def find_town(self, name, where):
        for town in self.towns:
            if town["name"] == name:
                return town
        raise DescriptionError(f"{where}: no town named \"{name}\"")

    # --- roads ---

    def roads(self):
        wanted = self.d.get("roads", {})
        width = float(wanted.get("width", 5))
        wander = float(wanted.get("wander", 0))
        out = []
        for town in self.towns:
            for street_z in town["streets"]:
                ends = [self.town_point(town, sx * town["extent"], street_z) for sx in (-1, 1)]
                out.append({"Points": [vec(p[0] + self.half, p[1] + self.half) for p in ends],
                            "Width": r2(width)})
        for i, link in enumerate(wanted.get("links", [])):
            where = f"roads.links[{i}]"
            if not isinstance(link, list) or len(link) != 2:
                raise DescriptionError(f"{where}: expected [town, town]")
            a, b = (self.find_town(n, where) for n in link)
            ax, az, bx, bz = a["cx"], a["cz"], b["cx"], b["cz"]
            length = math.hypot(bx - ax, bz - az)
            nx, nz = -(bz - az) / length, (bx - ax) / length
            points = []
            steps = max(2, int(length // 60))
            # The road bends sideways in a smooth arc with a little jitter, so it does not
            # look ruled.
            bend = (self.rng.random() * 2 - 1) * wander
            for s in range(steps + 1):
                t = s / steps
                offset = math.sin(math.pi * t) * bend
                if 0 < s < steps:
                    offset += (self.rng.random() * 2 - 1) * wander * 0.25
                px, pz = ax + (bx - ax) * t + nx * offset, az + (bz - az) * t + nz * offset
                points.append(vec(px + self.half, pz + self.half))
            out.append({"Points": points, "Width": r2(width)})
        return out

    # --- objects ---

    def terrain_object(self):
        t = self.terrain_desc
        flats = [{"Center": vec(cx, cz), "Radius": r2(radius), "Height": r2(height)}
                 for cx, cz, radius, height in self.flats]
        props = self.d.get("props", [])
        return {
            "name": "Ground", "layer": "Terrain",
            "position": vec(-self.half, self.base, -self.half),
            "components": [
                {"type": "MeshRenderer",
                 "fields": {"Mesh": "terrain", "Color": "#ffffff", "Specular": 0.02,
                            "Grain": 0.16}},
                {"type": "Terrain", "fields": {
                    "Size": vec(self.size, self.hill, self.size),
                    "Resolution": t["resolution"], "Seed": self.d["seed"],
                    "Octaves": t["octaves"], "Roughness": t["roughness"],
                    "IslandFalloff": t["coast"], "Flats": flats,
                    "WaterLevel": r2(self.water), "SandHeight": r2(t.get("sandHeight", 1.2)),
                    "RockSlope": r2(t.get("rockSlope", 34)), "Roads": self.roads()}},
                {"type": "TerrainCollider", "fields": {"Walkable": True}},
                {"type": "PlacingArea", "fields": {"KeyPair": ["ground"]}},
                {"type": "PropScatter", "fields": {"Seed": self.d["seed"] + 1, "Props": props}},
            ]}

    def water_objects(self):
        span = r2(self.size * 1.4 / 10)  # the plane mesh is 10 m across at scale 1
        lakes = [{"name": lake["name"],
                  "position": vec(lake["x"], self.base + lake["level"], lake["z"]),
                  "scale": vec(lake["reach"] / 5, 1, lake["reach"] / 5),
                  "components": [{"type": "MeshRenderer", "fields": {
                      "Mesh": "plane", "Color": [0.16, 0.4, 0.46, 0.88], "Specular": 0.6,
                      "Smoothness": 0.8, "CastShadows": False}}]} for lake in self.lakes]
        return lakes + [
            {"name": "Sea", "position": vec(0, 0, 0), "scale": [span, 1, span],
             "components": [{"type": "MeshRenderer", "fields": {
                 "Mesh": "plane", "Color": [0.13, 0.36, 0.5, 0.86], "Specular": 0.6,
                 "Smoothness": 0.75, "CastShadows": False}}]},
            {"name": "Seabed", "position": vec(0, self.base - 0.05, 0), "scale": [span, 1, span],
             "components": [{"type": "MeshRenderer", "fields": {
                 "Mesh": "plane", "Color": "#5f6a55", "Specular": 0, "CastShadows": False}}]},
        ]

    def town_objects(self, mode):
        loot = self.d.get("loot", {})
        items = loot.get("items", [])
        per_house = int(loot.get("spawnerPerHouse", 1))
        boxes = int(loot.get("lootBoxesPerTown", 0))
        out = []
        for town in self.towns:
            y = self.town_y(town)
            children = []
            for n, house in enumerate(town["houses"]):
                x, z = self.town_point(town, house["lx"], house["lz"])
                yaw = (house["yaw"] + town["heading"]) % 360
                children.append({"template": house["kind"], "name": f"House{n:02d}",
                                 "position": vec(x - town["cx"], 0, z - town["cz"]),
                                 "rotation": vec(0, yaw, 0)})
                if mode:
                    for k in range(per_house):
                        # Inside, above the floor and below the roof; the area keeps a metre
                        # clear of the walls.
                        children.append({
                            "name": f"House{n:02d}Items{k}",
                            "position": vec(x - town["cx"], 1.2, z - town["cz"]),
                            "rotation": vec(0, yaw, 0),
                            "scale": vec(max(1.0, house["width"] - 2), 1,
                                         max(1.0, house["depth"] - 2)),
                            "components": [{"type": "ItemSpawner", "fields": {
                                "PlayerTag": "Player", "SpawnByPlayerEnter": True,
                                "SpawnJustOnce": True, "SpawnOnStart": True, "timeSpawn": 120,
                                "Item": items, "ItemMax": int(loot.get("itemMax", 3)),
                                "Offset": [0, 0.1, 0]}}]})
            if mode:
                # Loot boxes stand in the streets, between the houses.
                for b in range(boxes):
                    street = town["streets"][b % len(town["streets"])]
                    lx = (self.rng.random() * 2 - 1) * (town["extent"] - 8)
                    lz = street + (self.rng.random() * 2 - 1) * 2.5
                    x, z = self.town_point(town, lx, lz)
                    children.append({"template": "LootBox", "name": f"LootBox{b}",
                                     "position": vec(x - town["cx"], 0.5, z - town["cz"])})
            # The town's square: the bots' patrol goal and where its players start.
            children.append({"name": "Square", "position": vec(0, 0, 0)})
            out.append({"name": town["name"], "position": vec(town["cx"], y, town["cz"]),
                        "children": children})
        return [{"name": "Towns", "children": out}]

    def start_objects(self):
        starts, spawners = [], []
        for i, town in enumerate(self.towns):
            x, z = self.town_point(town, 4, town["streets"][0])
            y = self.town_y(town) + 1
            facing = r2((90 + town["heading"]) % 360)  # along the main street
            starts.append({"name": town["name"], "position": vec(x, y, z),
                           "rotation": [0, facing, 0],
                           "components": [{"type": "SimpleRoomStartPoint"}]})
            spawners.append({"name": town["name"], "position": vec(x, y, z), "scale": [6, 1, 6],
                             "components": [{"type": "PlayerSpawner", "fields": {"Index": i}}]})
        return [{"name": "StartPoints", "children": starts},
                {"name": "Spawners", "children": spawners}]

    def dry(self, x, z, margin):
        return self.ground(x, z) > margin

    def slope(self, x, z, step=2.0):
        """The ground's steepest slope at world (x, z), in degrees."""
        gx = (self.ground(x + step, z) - self.ground(x - step, z)) / (2 * step)
        gz = (self.ground(x, z + step) - self.ground(x, z - step)) / (2 * step)
        return math.degrees(math.atan(math.hypot(gx, gz)))

    def bot_objects(self):
        wanted = self.d.get("bots", {})
        count = int(wanted.get("spawners", 0))
        ring = float(wanted.get("ringRadius", self.half * 0.6))
        out = []
        for i in range(count):
            # Around a ring through the towns' country, and a few nearer the middle; each spot
            # is moved until it stands on dry, gentle land away from the towns and lakes.
            for attempt in range(50):
                angle = 2 * math.pi * (i + self.rng.random() * 0.6) / count
                dist = ring * (0.35 if i % 3 == 2 else 1.0) * (0.8 + self.rng.random() * 0.4)
                x, z = math.cos(angle) * dist, math.sin(angle) * dist
                clear = all(math.hypot(x - t["cx"], z - t["cz"]) > t["radius"] for t in self.towns)
                # Bots walk where the slope is under their limit; a spawner wants a gentle one.
                if (clear and self.dry(x, z, 2.0) and not self.in_lake(x, z)
                        and max(self.slope(x + dx, z + dz)
                                for dx in (-4, 4) for dz in (-4, 4)) < 22):
                    break
            else:
                raise DescriptionError(f"bots: no dry place found for spawner {i}")
            near = sorted(self.towns, key=lambda t: math.hypot(x - t["cx"], z - t["cz"]))[:2]
            out.append({"name": f"Bots{i:02d}", "position": vec(x, self.ground(x, z) + 1.5, z),
                        "scale": [10, 1, 10],
                        "components": [{"type": "EnemySpawner", "fields": {
                            "AutoSpawn": bool(wanted.get("autoSpawn", False)), "PlayerEnter": False,
                            "MaxObject": int(wanted.get("each", 2)), "TimeSpawn": 4,
                            "ObjectSpawn": [wanted.get("template", "Bot")],
                            "Difficulty": wanted.get("difficulty", "Normal"),
                            "Objectives": [f"Towns/{t['name']}/Square" for t in near]}}]})
        return [{"name": "BotSpawners", "children": out}]

    def car_objects(self):
        count = int(self.d.get("cars", 0))
        out = []
        for i in range(count):
            # Parked at the ends of the towns' main streets, turned along them.
            town = self.towns[i % len(self.towns)]
            end = 1 if (i // len(self.towns)) % 2 == 0 else -1
            x, z = self.town_point(town, end * (town["extent"] - 2), town["streets"][0] + 3.5)
            yaw = r2((90 + town["heading"]) % 360)
            out.append({"template": "Jeep", "name": f"Jeep{i}",
                        "position": vec(x, self.town_y(town) + 0.2, z), "rotation": [0, yaw, 0],
                        "overrides": [{"path": "", "component": "NetworkView",
                                       "fields": {"viewId": 501 + i}}]})
        return out

    def mode_objects(self):
        plane = self.d.get("aeroplane", {})
        cx, cz = point(self.d.get("centre", [0, 0]), "centre")
        radius = float(plane.get("radius", self.half * 0.96))
        height = float(plane.get("height", self.hill + 60))
        return [
            {"name": "AirplaneSpawner", "position": vec(0, height, 0),
             "scale": vec(radius, 1, radius),
             "components": [{"type": "AirplaneSpawner", "fields": {"Offset": [0, 1, 0]}}]},
            {"name": "CentreOfBattle", "position": vec(cx, self.ground(cx, cz), cz),
             "components": [{"type": "CentreOfBattle"}]},
        ]

    def scene(self):
        mode = need(self.d, "modeObjects", bool, "description")
        nav = self.d.get("navigation", {})
        sun = {"template": "Sun"}
        if "fogDensity" in self.d:
            # A square kilometre wants to be seen further than the first level's haze allows.
            sun["overrides"] = [{"path": "", "component": "RenderSettings",
                                 "fields": {"FogDensity": need(self.d, "fogDensity", float,
                                                               "description")}}]
        objects = [sun, self.terrain_object()]
        objects += self.water_objects()
        objects += self.town_objects(mode)
        objects += self.start_objects()
        cx, cz = point(self.d.get("centre", [0, 0]), "centre")
        objects.append({"template": "OnlookerCamera", "name": "OnlookerCamera",
                        "position": vec(cx, self.ground(cx, cz) + 30, cz - 40)})
        objects.append({"template": "PlayerHUD", "name": "PlayerHUD"})
        objects.append({"name": "Navigation", "components": [{"type": "NavMeshSurface", "fields": {
            "CellSize": nav.get("cellSize", 0.5), "CellHeight": nav.get("cellHeight", 0.25),
            "TileSize": nav.get("tileSize", 64)}}]})
        objects += self.bot_objects()
        objects += self.car_objects()
        if mode:
            objects += self.mode_objects()
        return {"objects": objects}


def render(description, templates_dir):
    return json.dumps(Level(description, templates_dir).scene(), indent=1) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("description", help="the level's description (JSON)")
    parser.add_argument("scene", help="the scene file to write (or compare with --check)")
    parser.add_argument("--templates", help="the templates folder (default: content/templates "
                        "beside the description's folder)")
    parser.add_argument("--check", action="store_true",
                        help="compare with the scene file instead of writing it")
    args = parser.parse_args(argv)
    templates = args.templates or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(args.description))), "templates")
    try:
        with open(args.description, encoding="utf-8") as f:
            description = json.load(f)
        if not isinstance(description, dict):
            raise DescriptionError("description: expected a JSON object")
        text = render(description, templates)
    except (OSError, json.JSONDecodeError, DescriptionError, TypeError, ValueError) as e:
        # A value of the wrong kind deep in the description (a heading written as text, say)
        # is refused like any other fault of the description.
        print(f"levelgen: {args.description}: {e}", file=sys.stderr)
        return 2
    if args.check:
        try:
            with open(args.scene, encoding="utf-8") as f:
                current = f.read()
        except OSError as e:
            print(f"levelgen: {e}", file=sys.stderr)
            return 1
        if current != text:
            print(f"levelgen: {args.scene} differs from what {args.description} gives; "
                  f"regenerate it with scripts/levelgen/levelgen.py", file=sys.stderr)
            return 1
        return 0
    tmp = args.scene + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.scene)
    return 0


if __name__ == "__main__":
    sys.exit(main())
