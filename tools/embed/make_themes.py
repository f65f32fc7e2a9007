#!/usr/bin/env python3
"""Writes the editor colour-theme archive: a folder "themes/" of 81 JSON themes made from one base theme,
nine accent hues (the base's own and eight turns of the colour wheel) in each of three tones (dark, dim,
light) and three contrasts (soft, normal, high). The base theme itself is "themes/valdora-dark.json".
Entries are deflated and carry a fixed date, so the archive depends only on the base. Usage:
    make_themes.py OUTPUT BASE_THEME
"""
import colorsys
import json
import sys
import zipfile
from pathlib import Path

FIXED_DATE = (2024, 1, 1, 0, 0, 0)
HUES = [("", 0), ("amber", 40), ("lime", 80), ("jade", 120), ("teal", 160), ("azure", 200), ("indigo", 240),
        ("violet", 280), ("rose", 320)]
TONES = [("dark", 0.0), ("dim", 0.07), ("light", None)]
CONTRASTS = [("soft", 0.8), ("", 1.0), ("high", 1.25)]
# The surfaces of the editor; every other colour is ink drawn on them.
SURFACES = {"editor.background", "editor.lineHighlightBackground", "editorGutter.background",
            "editorIndentGuide.background"}


def parse(colour):
    digits = colour.lstrip("#")
    rgb = tuple(int(digits[i:i + 2], 16) / 255 for i in (0, 2, 4))
    return rgb, digits[6:8]


def format_colour(rgb, alpha):
    return "#" + "".join(f"{round(max(0.0, min(1.0, c)) * 255):02x}" for c in rgb) + alpha


def transform(colour, surface, hue, tone, contrast, background_l):
    rgb, alpha = parse(colour)
    h, l, s = colorsys.rgb_to_hls(*rgb)
    if not surface:
        h = (h + hue / 360) % 1.0
        l = background_l + (l - background_l) * contrast
    if tone is None:
        l = 1.0 - l  # the light tone mirrors lightness: dark surfaces become light, light ink dark
    else:
        l += tone
    return format_colour(colorsys.hls_to_rgb(h, max(0.0, min(1.0, l)), s), alpha)


def make_theme(base, hue, tone, contrast):
    background_l = colorsys.rgb_to_hls(*parse(base["colors"]["editor.background"])[0])[1]
    colors = {key: transform(value, key in SURFACES, hue, tone, contrast, background_l)
              for key, value in base["colors"].items()}
    tokens = [{"scope": t["scope"],
               "settings": {"foreground": transform(t["settings"]["foreground"], False, hue, tone, contrast,
                                                    background_l)}}
              for t in base["tokenColors"]]
    return {"colors": colors, "tokenColors": tokens}


def themes(base):
    out = []
    for hue_name, hue in HUES:
        for tone_name, tone in TONES:
            for contrast_name, contrast in CONTRASTS:
                words = ["valdora", tone_name, hue_name, contrast_name]
                slug = "-".join(w for w in words if w)
                title = " ".join(w.capitalize() for w in words if w)
                theme = {"name": title, "type": "light" if tone is None else "dark"}
                if hue == 0 and tone == 0.0 and contrast == 1.0:
                    theme.update({k: base[k] for k in ("colors", "tokenColors")})
                else:
                    theme.update(make_theme(base, hue, tone, contrast))
                out.append((slug + ".json", json.dumps(theme, indent=2) + "\n"))
    return out


def add(archive, name, data):
    info = zipfile.ZipInfo(name, FIXED_DATE)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o100644 << 16
    archive.writestr(info, data)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    output, base = Path(argv[1]), json.loads(Path(argv[2]).read_text())
    output.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(output, "w") as archive:
        add(archive, "themes/", b"")
        for name, text in sorted(themes(base)):
            add(archive, "themes/" + name, text.encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
