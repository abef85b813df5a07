#!/usr/bin/env python3
"""The level generator's answers to descriptions: the same one gives the same scene, what it
asks for is what the scene holds, and a broken one is refused with a message naming what is
wrong, writing nothing."""

import copy
import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr

sys.dont_write_bytecode = True  # no compiled files in the source tree
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts", "levelgen"))
import levelgen  # noqa: E402

CONTENT = os.environ.get("KELTO_CONTENT", os.path.join(ROOT, "content"))
TEMPLATES = os.path.join(CONTENT, "templates")

with open(os.path.join(CONTENT, "levels", "battleroyale.description.json"), encoding="utf-8") as f:
    BASE = json.load(f)


def scene(description):
    return json.loads(levelgen.render(description, TEMPLATES))


def named(objects, name):
    return next(o for o in objects if o.get("name") == name)


class Generator(unittest.TestCase):
    def test_same_description_same_text_and_seed_changes_it(self):
        self.assertEqual(levelgen.render(BASE, TEMPLATES), levelgen.render(BASE, TEMPLATES))
        other = dict(BASE, seed=BASE["seed"] + 1)
        self.assertNotEqual(levelgen.render(BASE, TEMPLATES), levelgen.render(other, TEMPLATES))

    def test_scene_holds_what_the_description_asks(self):
        d = copy.deepcopy(BASE)
        d["modeObjects"] = True
        objects = scene(d)["objects"]
        towns = named(objects, "Towns")["children"]
        self.assertEqual([t["name"] for t in towns], [t["name"] for t in d["towns"]])
        for town, want in zip(towns, d["towns"]):
            houses = [c for c in town["children"]
                      if "template" in c and c["name"].startswith("House")]
            self.assertEqual(len(houses), want["houses"], town["name"])
            self.assertTrue({h["template"] for h in houses} <= set(want["kinds"]))
            spawners = [c for c in town["children"]
                        if any(k["type"] == "ItemSpawner" for k in c.get("components", []))]
            self.assertEqual(len(spawners), want["houses"] * d["loot"]["spawnerPerHouse"])
            boxes = [c for c in town["children"] if c.get("template") == "LootBox"]
            self.assertEqual(len(boxes), d["loot"]["lootBoxesPerTown"])
        self.assertEqual(sum(o.get("template") == "Jeep" for o in objects), d["cars"])
        view_ids = [o["overrides"][0]["fields"]["viewId"] for o in objects
                    if o.get("template") == "Jeep"]
        self.assertEqual(len(set(view_ids)), len(view_ids), "every car its own network id")
        ring = named(objects, "AirplaneSpawner")
        self.assertEqual(ring["scale"][0], d["aeroplane"]["radius"])
        hill_top = -d["terrain"]["waterLevel"] + d["terrain"]["hillHeight"]
        self.assertGreater(ring["position"][1], hill_top + 40, "the aeroplane flies over the hills")
        self.assertEqual(named(objects, "CentreOfBattle")["components"][0]["type"],
                         "CentreOfBattle")
        self.assertEqual(len(named(objects, "BotSpawners")["children"]), d["bots"]["spawners"])

        d["modeObjects"] = False
        text = levelgen.render(d, TEMPLATES)
        for kind in ("ItemSpawner", "LootBox", "AirplaneSpawner", "CentreOfBattle"):
            self.assertNotIn(kind, text)

    def test_broken_descriptions_are_refused_by_name(self):
        cases = [
            ("towns", lambda d: d.pop("towns"), "\"towns\" is missing"),
            ("kind", lambda d: d["towns"][0]["kinds"].append("Castle"),
             "no building template \"Castle\""),
            ("link", lambda d: d["roads"]["links"].append(["Crossway", "Atlantis"]),
             "no town named \"Atlantis\""),
            ("edge", lambda d: d["towns"][0].update(at=[480, 0]), "60 m inside"),
            ("twins", lambda d: d["towns"][1].update(name=d["towns"][0]["name"]), "unique"),
            ("seed", lambda d: d.update(seed="x"), "\"seed\" must be int"),
            ("heading", lambda d: d["towns"][0].update(heading="north"), "'north'"),
        ]
        with tempfile.TemporaryDirectory() as work:
            levels = os.path.join(work, "levels")
            os.mkdir(levels)
            os.symlink(TEMPLATES, os.path.join(work, "templates"))
            for label, breaks, message in cases:
                with self.subTest(label):
                    d = copy.deepcopy(BASE)
                    breaks(d)
                    path = os.path.join(levels, "broken.json")
                    with open(path, "w", encoding="utf-8") as f:
                        json.dump(d, f)
                    out = os.path.join(work, "out.json")
                    err = io.StringIO()
                    with redirect_stderr(err):
                        status = levelgen.main([path, out])
                    self.assertEqual(status, 2)
                    self.assertIn(message, err.getvalue())
                    self.assertFalse(os.path.exists(out), "nothing is written")


if __name__ == "__main__":
    unittest.main()
