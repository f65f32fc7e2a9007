#!/usr/bin/python3
"""Writes the image test fixtures and what independent references say about them.

decode_cases.txt   one line per raster file: name width height tolerance; <name>.rgba holds Pillow's RGBA
anim.txt           the animated GIF's frame count and Pillow's per-frame durations (0 played as 100 ms);
                   anim_<i>.rgba holds Pillow's frames
bomb_*.png/.gif    headers that declare more pixels than the decoder accepts
arcs.txt           arc commands and the centre form of SVG 1.1 section F.6.5, computed here in double
entities.txt       hex input and hex expected bytes of the entity decoder (html.unescape, chr().encode())
"""
import html
import io
import math
import os
import random
import re
import struct
import sys
import zlib

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(22)


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def random_bytes(n):
    return bytes(rng.randrange(256) for _ in range(n))


# --- raster decoding against Pillow -----------------------------------------------------------------
W, H = 13, 7
cases = []


def save_case(name, data, tolerance):
    write(name, data)
    img = Image.open(io.BytesIO(data))
    img.load()
    rgba = img.convert("RGBA")
    write(name + ".rgba", rgba.tobytes())
    cases.append(f"{name} {rgba.width} {rgba.height} {tolerance}")


def pillow_bytes(img, fmt, **params):
    buf = io.BytesIO()
    img.save(buf, fmt, **params)
    return buf.getvalue()


save_case("grey.png", pillow_bytes(Image.frombytes("L", (W, H), random_bytes(W * H)), "PNG"), 0)
save_case("grey_alpha.png", pillow_bytes(Image.frombytes("LA", (W, H), random_bytes(W * H * 2)), "PNG"), 0)
save_case("rgb.png", pillow_bytes(Image.frombytes("RGB", (W, H), random_bytes(W * H * 3)), "PNG"), 0)
save_case("rgba.png", pillow_bytes(Image.frombytes("RGBA", (W, H), random_bytes(W * H * 4)), "PNG"), 0)
palette = Image.frombytes("P", (W, H), bytes(rng.randrange(16) for _ in range(W * H)))
palette.putpalette(random_bytes(16 * 3))
save_case("palette.png", pillow_bytes(palette, "PNG", transparency=3), 0)

# 16-bit RGB, written by hand (Pillow writes 16 bits only for grey).
raw16 = b"".join(b"\x00" + random_bytes(W * 6) for _ in range(H))
save_case("rgb16.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 16, 2, 0, 0, 0))
          + png_chunk(b"IDAT", zlib.compress(raw16)) + png_chunk(b"IEND", b""), 0)
save_case("rgb.bmp", pillow_bytes(Image.frombytes("RGB", (W, H), random_bytes(W * H * 3)), "BMP"), 0)
save_case("still.gif", pillow_bytes(palette, "GIF"), 0)
# A smooth picture so JPEG rounding, not ringing, decides the difference; 4:4:4 means no chroma subsampling.
smooth = Image.new("RGB", (32, 24))
smooth.putdata([(x * 8, y * 10, 128 + x * 2 - y * 3) for y in range(24) for x in range(32)])
save_case("photo.jpg", pillow_bytes(smooth, "JPEG", quality=95, subsampling=0), 4)

with open(os.path.join(out, "decode_cases.txt"), "w") as f:
    f.write("\n".join(cases) + "\n")

# --- animated GIF ---------------------------------------------------------------------------------------
frames = [Image.new("RGB", (9, 6), c) for c in [(255, 0, 0), (0, 255, 0), (0, 0, 255)]]
for i, frame in enumerate(frames):
    frame.putpixel((i, i), (255, 255, 255))
anim = pillow_bytes(frames[0], "GIF", save_all=True, append_images=frames[1:], duration=[40, 0, 70], loop=0)
write("anim.gif", anim)
img = Image.open(io.BytesIO(anim))
durations = []
for i in range(img.n_frames):
    img.seek(i)
    duration = img.info.get("duration", 0)
    durations.append(duration if duration >= 1 else 100)
    write(f"anim_{i}.rgba", img.convert("RGBA").tobytes())
with open(os.path.join(out, "anim.txt"), "w") as f:
    f.write(f"{img.n_frames} {img.width} {img.height} " + " ".join(str(d) for d in durations) + "\n")

# --- bombs ----------------------------------------------------------------------------------------------
side = 30000
rows = b"".join(b"\x00" + bytes(side * 4) for _ in range(64))
write("bomb_30000.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
      + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


def gif_one_pixel_frames(width, height, count):
    data = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    for _ in range(count):
        data += b"\x21\xf9\x04\x00\x0a\x00\x00\x00"  # graphic control: 100 ms
        data += b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0)
        data += b"\x02\x02\x44\x01\x00"  # clear, index 0, end of information
    return data + b"\x3b"


write("bomb_frames.gif", gif_one_pixel_frames(8192, 8192, 8))  # 8 x 8192 x 8192 > 0x1FFFFFFF pixels
write("small_frames.gif", gif_one_pixel_frames(4, 3, 2))

# --- arcs: SVG 1.1 F.6.5 (end point to centre parameterisation) -----------------------------------------
def centre_form(x1, y1, rx, ry, phi_deg, fa, fs, x2, y2):
    phi = math.radians(phi_deg)
    cos_p, sin_p = math.cos(phi), math.sin(phi)
    dx2, dy2 = (x1 - x2) / 2.0, (y1 - y2) / 2.0
    x1p = cos_p * dx2 + sin_p * dy2
    y1p = -sin_p * dx2 + cos_p * dy2
    rx, ry = abs(rx), abs(ry)
    lam = x1p ** 2 / rx ** 2 + y1p ** 2 / ry ** 2  # F.6.6: radii too small are scaled up
    if lam > 1:
        rx, ry = rx * math.sqrt(lam), ry * math.sqrt(lam)
    num = rx ** 2 * ry ** 2 - rx ** 2 * y1p ** 2 - ry ** 2 * x1p ** 2
    den = rx ** 2 * y1p ** 2 + ry ** 2 * x1p ** 2
    coef = math.sqrt(max(0.0, num / den))
    if fa == fs:
        coef = -coef
    cxp, cyp = coef * rx * y1p / ry, -coef * ry * x1p / rx
    cx = cos_p * cxp - sin_p * cyp + (x1 + x2) / 2.0
    cy = sin_p * cxp + cos_p * cyp + (y1 + y2) / 2.0

    def angle(ux, uy, vx, vy):
        a = math.acos(max(-1.0, min(1.0, (ux * vx + uy * vy) / (math.hypot(ux, uy) * math.hypot(vx, vy)))))
        return -a if ux * vy - uy * vx < 0 else a

    theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry)
    dtheta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry) % (2 * math.pi)
    if not fs:
        dtheta -= 2 * math.pi
    return cx, cy, rx, ry, theta1, dtheta


arcs = [
    (100, 100, 80, 50, 0, 0, 1, 180, 140, "spaced"),
    (100, 100, 80, 50, 0, 1, 1, 180, 140, "spaced"),
    (100, 100, 80, 50, 0, 0, 0, 180, 140, "packed"),
    (100, 100, 80, 50, 0, 1, 0, 180, 140, "packed"),
    (300, 200, 80, 40, 30, 1, 0, 250, 260, "packed"),
    (300, 200, 80, 40, -45, 0, 1, 380, 180, "spaced"),
    (50, 400, 10, 10, 0, 0, 1, 250, 400, "spaced"),  # radii scaled up to a half circle
    (500, 500, 120, 60, 90, 1, 1, 520, 505, "packed"),
    (600, 100, 70, 70, 0, 1, 0, 600.5, 101, "relative"),
    (700, 700, 200, 100, 10, 0, 1, 500, 650, "relative"),
]
with open(os.path.join(out, "arcs.txt"), "w") as f:
    for x1, y1, rx, ry, phi, fa, fs, x2, y2, form in arcs:
        if form == "spaced":
            d = f"M {x1} {y1} A {rx} {ry} {phi} {fa} {fs} {x2} {y2}"
        elif form == "packed":
            d = f"M{x1},{y1}A{rx},{ry},{phi},{fa}{fs}{x2},{y2}"
        else:
            d = f"M{x1} {y1}a{rx} {ry} {phi} {fa}{fs} {x2 - x1} {y2 - y1}"
        cx, cy, rrx, rry, t1, dt = centre_form(x1, y1, rx, ry, phi, fa, fs, x2, y2)
        f.write(f"{d}|{x1} {y1} {x2} {y2} {cx!r} {cy!r} {rrx!r} {rry!r} {phi} {t1!r} {dt!r}\n")

# --- entities ---------------------------------------------------------------------------------------------
decoded = ["&lt;3", "a &amp; b", "&quot;q&quot; &apos;s&apos;", "x &gt; y", "&#8364;", "&#x20AC;", "&#X1F600;",
           "&#65;&#x42;", "&#x10FFFD;", "&#xD7FF;", "&#126;"]
copied = ["&#xD800;", "&#xDFFF;", "&#x110000;", "&#1114112;", "&#99999999999;", "&#0;", "&#;", "&#x;", "&nbsp;",
          "&#12a;", "& lt;", "&averyveryverylongname;", "&amp"]
with open(os.path.join(out, "entities.txt"), "w") as f:
    for text in decoded:
        expected = html.unescape(text).encode("utf-8")
        for m in re.finditer(r"&#[xX]?([0-9a-fA-F]+);", text):
            value = int(m.group(1), 16 if m.group(0)[2] in "xX" else 10)
            assert chr(value).encode("utf-8") in expected
        f.write(text.encode().hex() + " " + expected.hex() + "\n")
    for text in copied:
        f.write(text.encode().hex() + " " + text.encode().hex() + "\n")

write("stamp", b"")
