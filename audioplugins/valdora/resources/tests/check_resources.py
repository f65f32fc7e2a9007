#!/usr/bin/python3
"""Checks the editor's resources as the build made them: image sizes and frame layouts the sprite
widgets count on, the exact texts of the generated sheet and the language files, the archives, and the
blueprint against the layout description. Usage:
    check_resources.py SOURCE_ROOT BUILD_RESOURCES_DIR
"""
import json
import math
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

import numpy as np
from PIL import Image

SOURCE = Path()
BUILT = Path()

# The sizes the sprite widgets compute their frames from.
IMAGE_SIZES = {
    "knob.png": (456, 6493),
    "switch_in.png": (564, 1540),
    "led_key.png": (98, 294),
    "needle.png": (10, 306),
    "needle_shadow.png": (108, 348),
    "panel.png": (900, 2136),
}

# The sprite panel's knobs: key, centre x, centre y, sweep.
KNOBS = [
    ("threshold", 270, 804, 270),
    ("makeup", 630, 804, 270),
    ("attack", 270, 1110, 160),
    ("release", 630, 1110, 128),
    ("ratio", 270, 1416, 64),
    ("sc-filter", 270, 1698, 270),
    ("mix", 630, 1698, 270),
]

RENDER_SHEET = (
    "/* GENERATED - do not edit. One rule per sprite; the strip IS the artwork. */\n"
    '.valdora-knob { background-image: url("/resources/valdora/knob.png"); }\n'
    '.valdora-led-key { background-image: url("/resources/valdora/led_key.png"); }\n'
    '.valdora-needle { background-image: url("/resources/valdora/needle.png"); }\n'
    '.valdora-needle-shadow { background-image: url("/resources/valdora/needle_shadow.png"); }\n'
    '.valdora-panel { background-image: url("/resources/valdora/panel.png"); }\n'
    '.valdora-switch-in { background-image: url("/resources/valdora/switch_in.png"); }\n'
)

# key, English, Swedish (None: no Swedish entry).
LANGUAGE = [
    ("cut", "Cut", "Klipp ut"),
    ("copy", "Copy", "Kopiera"),
    ("paste", "Paste", "Klistra in"),
    ("delete", "Delete", "Ta bort"),
    ("selectall", "Select all", "Markera all"),
    ("undo", "Undo", "Ångra"),
    ("redo", "Redo", "Gör om"),
    ("QZMessageDialog.ok", "Ok", "Ok"),
    ("QZMessageDialog.cancel", "Cancel", "Avbryt"),
    ("QZMessageDialog.yes", "Yes", "Ja"),
    ("QZMessageDialog.no", "No", "Nej"),
    ("QZMessageDialog.save", "Save", None),
    ("QZMessageDialog.nosave", "Don't Save", None),
    ("QZList.header", "Showing %d of %d", "Visar %d av %d"),
    ("new", "New", "Ny"),
    ("save", "Save", "Spara"),
    ("close", "Close", "Stäng"),
    ("search", "Search", "Sök"),
]

# The theme tokens that application sheets and the editors count on.
THEME_TOKENS = {
    "--app-bg": "#17181a", "--window-bg": "#28282f", "--window-title-bg": "#212126",
    "--window-title-text": "#ffffff", "--window-title-text-inactive": "#838383", "--container-bg": "#2f3036",
    "--text": "#838383", "--text-header": "#ffffff", "--accent": "#f83931", "--edit-bg": "#1f1f1f",
    "--edit-text": "#c9c9c9", "--text-editor-bg": "#26252a", "--text-editor-text": "#b3b3b1",
    "--text-editor-caret": "#f8f8f2", "--text-editor-line-highlight-background": "#29282e",
    "--text-editor-indent-guide-foreground": "#2c2d32", "--text-editor-line-number-foreground": "#383942",
    "--text-editor-line-number-active-foreground": "#c6c6c6", "--text-editor-tag-class": "#75b076",
    "--text-editor-tag-whitespace": "#618e65", "--edit-caret": "#f8f8f2", "--edit-selection-bg": "#f3863055",
    "--text-editor-selection-background": "#f3863055", "--text-editor-selection-foreground": "#ffffff",
    "--text-editor-word-highlight-background": "#69d2e722",
    "--text-editor-find-highlight-background": "#ea5c0055",
    "--text-editor-find-highlight-background-active": "#515c6a",
    "--text-editor-find-highlight-foreground": "#333333", "--text-editor-gutter-background": "#232226",
    "--text-editor-tag-comment": "#46474b", "--text-editor-tag-string": "#e64b3d",
    "--text-editor-tag-number": "#859fc2", "--text-editor-tag-preprocessor": "#e64b3d",
    "--text-editor-tag-user-constant": "#e64b3d", "--text-editor-tag-variable": "#b3b3b1",
    "--text-editor-tag-keyword": "#859fc2", "--text-editor-tag-keyword2": "#e64b3d",
    "--text-editor-tag-function-argument": "#0c9162",
}

ICONS = """action-remove-dark action-remove button2 case-sensitive-dark case-sensitive CollapseAll
CollapseAll_inverse collapsed-dark collapsed ExpandAll_inverse expanded-dark expanded expando-collapsed
FolderOpen_16x FolderOpen_16x_contrast FolderOpen_16x_inverse Folder_16x Folder_16x_contrast
Folder_16x_inverse fullscreen-exit FullScreen loading-dark next-inverse next previous-inverse previous
refresh Refresh_inverse TextFile_16x whole-word-dark whole-word drive wavy_underline completion_color
completion_constant completion_enummember completion_field completion_file completion_keyword
completion_property completion_reference completion_snippet completion_text completion_type
completion_value""".split()


def pixels(name):
    with Image.open(BUILT / "valdora" / name) as image:
        return np.asarray(image.convert("RGBA")).astype(np.int32)


def assets():
    return json.loads((SOURCE / "audioplugins/valdora/resources/gui_assets.json").read_text())


class Images(unittest.TestCase):
    def test_every_image_has_its_size_and_is_rgba(self):
        for name, size in IMAGE_SIZES.items():
            with self.subTest(image=name), Image.open(BUILT / "valdora" / name) as image:
                self.assertEqual(image.format, "PNG")
                self.assertEqual(image.size, size)
                self.assertEqual(image.mode, "RGBA")

    def test_knob_frames_run_down_the_columns_with_the_pointer_at_their_angle(self):
        strip = pixels("knob.png")
        fw, fh, rows, count = 152, 151, 43, 128
        ys, xs = np.mgrid[0:fh, 0:fw]
        colour = assets()["knobFrames"]["pointerColour"]
        target = np.array([int(colour[i:i + 2], 16) for i in (1, 3, 5)])
        # The pointer is drawn in a colour of the panel's own: the ink of the meter's face.
        self.assertEqual(colour, "#2b2a28")
        self.assertIn(f'fill: {colour}', (SOURCE / "audioplugins/valdora/resources/vld-blueprint.svg").read_text())
        for k in range(count):
            x, y = fw * (k // rows), fh * (k % rows)
            frame = strip[y:y + fh, x:x + fw]
            near = np.abs(frame[..., :3].astype(int) - target).max(axis=-1) <= 8
            pointer = near & (frame[..., 3] > 200)
            with self.subTest(frame=k):
                self.assertGreater(pointer.sum(), 50)
                dx = xs[pointer].mean() - 76
                dy = ys[pointer].mean() - 75
                angle = math.degrees(math.atan2(dx, -dy))
                expected = -135 + 270 * k / 127
                self.assertLess(abs((angle - expected + 180) % 360 - 180), 2.0)
        last = strip[fh * 42:fh * 43, fw * 2:fw * 3]
        self.assertEqual(int(last[..., 3].max()), 0, "the cell after the last frame stays empty")

    def test_switch_frames_are_transparent_outside_the_body(self):
        strip = pixels("switch_in.png")
        bx, by, bw, bh = 212, 212, 168, 66
        bodies = []
        for k in range(4):
            frame = strip[385 * k:385 * (k + 1)]
            outside = frame[..., 3].copy()
            outside[by:by + bh, bx:bx + bw] = 0
            body = frame[by:by + bh, bx:bx + bw]
            with self.subTest(frame=k):
                self.assertEqual(int(outside.max()), 0)
                self.assertGreater(body[..., 3].mean(), 200)
            bodies.append(body[..., :3].mean())
        # Frame = lit + 2 * pressed: the lit frames are the brighter of each pair.
        self.assertGreater(bodies[1], bodies[0])
        self.assertGreater(bodies[3], bodies[2])

    def test_led_glow_is_black_outside_its_halo(self):
        strip = pixels("led_key.png")
        halo = assets()["led"]["haloRadius"]
        ys, xs = np.mgrid[0:98, 0:98]
        outside = np.hypot(xs + 0.5 - 49, ys + 0.5 - 49) > halo
        glow = strip[196:294]
        self.assertLessEqual(int(glow[outside][:, :3].max()), 2)
        self.assertGreater(int(glow[49, 49, :3].max()), 128)
        self.assertFalse(np.array_equal(strip[0:98], strip[98:196]), "off and on must differ")


class Texts(unittest.TestCase):
    def test_generated_and_authored_texts_are_exact(self):
        english = "".join(f"{key} {text}\n" for key, text, _ in LANGUAGE).encode()
        swedish = b"\xef\xbb\xbf" + "".join(f"{key} {sv}\n" for key, _, sv in LANGUAGE if sv).encode()
        cases = [
            (BUILT / "valdora/valdora-render.css", RENDER_SHEET.encode(), 550),
            (SOURCE / "resources/default_language/lng_en.qzr", english, 318),
            (SOURCE / "resources/default_language/lng_sv.qzr", swedish, 278),
        ]
        for path, text, size in cases:
            with self.subTest(file=path.name):
                data = path.read_bytes()
                self.assertEqual(len(data), size)
                self.assertEqual(data, text)


    def test_default_sheet_root_carries_the_theme_tokens(self):
        self.assertEqual(len(THEME_TOKENS), 38)
        sheet = (SOURCE / "resources/default_css/default.css").read_text()
        root = re.search(r":root\s*\{([^}]*)\}", sheet).group(1)
        declared = dict(re.findall(r"(--[\w-]+)\s*:\s*([^;]+);", root))
        for token, value in THEME_TOKENS.items():
            with self.subTest(token=token):
                self.assertEqual(declared.get(token, "").strip().lower(), value)


class Archives(unittest.TestCase):
    def test_icon_archive_holds_exactly_the_icons_deflated(self):
        with zipfile.ZipFile(BUILT / "default_css/svg.zip") as archive:
            self.assertIsNone(archive.testzip())
            self.assertEqual(sorted(archive.namelist()), sorted(n + ".svg" for n in ICONS))
            for info in archive.infolist():
                self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED, info.filename)

    def test_theme_archive_opens_with_its_themes_folder(self):
        with zipfile.ZipFile(BUILT / "default_css/themes.zip") as archive:
            self.assertIsNone(archive.testzip())
            names = archive.namelist()
            # A folder "themes/" and 81 files, every one a theme, each under its own name.
            self.assertIn("themes/", names)
            self.assertEqual(len(names), 82)
            themes = [n for n in names if n.startswith("themes/") and n.endswith(".json")]
            self.assertEqual(len(themes), 81)
            titles = set()
            for name in themes:
                theme = json.loads(archive.read(name))
                self.assertIn("colors", theme)
                self.assertIn(theme["type"], ("dark", "light"))
                titles.add(theme["name"])
            self.assertEqual(len(titles), 81)
            base = json.loads((SOURCE / "resources/themes/valdora-dark.json").read_text())
            self.assertEqual(json.loads(archive.read("themes/valdora-dark.json")), base)

    def test_every_url_of_the_sheets_names_a_served_file(self):
        with zipfile.ZipFile(BUILT / "default_css/svg.zip") as archive:
            served = {"/resources/default_css/" + n for n in archive.namelist()}
        served |= {"/resources/default_css/" + p.name for p in (SOURCE / "resources/default_css").iterdir()}
        served |= {"/resources/valdora/" + p.name for p in (BUILT / "valdora").iterdir()}
        sheets = [SOURCE / "resources/default_css/default.css", BUILT / "valdora/valdora-render.css"]
        for sheet in sheets:
            urls = re.findall(r"""url\(\s*["']?([^"')]+)["']?\s*\)""", sheet.read_text())
            self.assertTrue(urls, sheet.name)
            for url in urls:
                with self.subTest(sheet=sheet.name, url=url):
                    self.assertIn(url, served)


class Blueprint(unittest.TestCase):
    PATH = property(lambda self: SOURCE / "audioplugins/valdora/resources/vld-blueprint.svg")

    def test_blueprint_is_well_formed_and_renders(self):
        subprocess.run(["xmllint", "--noout", str(self.PATH)], check=True)
        with tempfile.TemporaryDirectory() as folder:
            out = Path(folder) / "blueprint.png"
            subprocess.run(["rsvg-convert", "-o", str(out), str(self.PATH)], check=True)
            with Image.open(out) as image:
                self.assertEqual(image.size, (300, 712))
        head = re.search(r"<svg\b[^>]*>", self.PATH.read_text()).group(0)
        for attribute in ('viewBox="0 0 300 712"', 'width="300"', 'height="712"'):
            self.assertIn(attribute, head)

    def test_role_rects_times_three_equal_the_layout_description(self):
        layout = assets()
        self.assertEqual([(k["key"], k["cx"], k["cy"], k["sweep"]) for k in layout["knobs"]], KNOBS)
        expected = {key: ("knob", [cx - 76, cy - 75, 152, 151]) for key, cx, cy, _ in KNOBS}
        for control in ("switch", "led", "needle"):
            role = {"switch": "toggle"}.get(control, control)
            expected[layout[control]["id"]] = (role, layout[control]["rect"])
        for extra in layout["blueprintOnly"]:
            expected[extra["id"]] = (extra["role"], extra["rect"])

        found = {}
        for tag in re.findall(r"<g\s[^>]*>", self.PATH.read_text()):
            attributes = dict(re.findall(r'([\w-]+)="([^"]*)"', tag))
            if "data-role" not in attributes:
                continue
            key = attributes.get("data-param") or attributes["id"]
            rect = [float(attributes["data-" + c]) * 3 for c in "xywh"]
            found[key] = (attributes["data-role"], rect)
        self.assertEqual(sorted(found), sorted(expected))
        for key, (role, rect) in expected.items():
            with self.subTest(control=key):
                self.assertEqual(found[key][0], role)
                for got, want in zip(found[key][1], rect):
                    self.assertAlmostEqual(got, want, delta=0.01)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    SOURCE, BUILT = Path(sys.argv[1]), Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
