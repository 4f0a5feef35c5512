#!/usr/bin/python3
"""Draws every image and icon of Orvell's two resource sets.

Run it from anywhere with Debian's own Python and Pillow (package python3-pil):

    /usr/bin/python3 tools/artwork/make_artwork.py

It rewrites resources/product/*.png, *.ico, *.icns and resources/common/*.png, *.ico. With Debian 12's
packages (Pillow 9.4, FreeType 2.12, zlib 1.2.13) the output is the same byte for byte on every run:
all randomness is seeded, text is laid out with FreeType's basic layout from the fonts committed
under resources/common/, and nothing time-dependent is written. The build does not run this script;
the generated files are committed beside it.

All artwork is drawn at twice the size at which the editor shows it: one editor pixel is two image
pixels. Shapes are drawn at a further SUPERSAMPLE times that size and scaled down, which gives smooth
edges. The panel's scales and the knob strips share one angle table per knob, so frame i of a strip
points exactly at mark i of its scale.
"""

import io
import math
import random
import struct
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = Path(__file__).resolve().parents[2]
PRODUCT_DIR = ROOT / "resources" / "product"
COMMON_DIR = ROOT / "resources" / "common"
FONT_REGULAR = COMMON_DIR / "font_regular.otf"
FONT_BOLD = COMMON_DIR / "font_bold.otf"

SUPERSAMPLE = 4
ART_SCALE = 2  # image pixels per editor pixel

PANEL_SIZE = (2560, 475)

# Panel colours: a warm grey enamel with filled engraving.
ENAMEL_TOP = (206, 200, 186)
ENAMEL_BOTTOM = (178, 171, 157)
ENGRAVING = (38, 35, 32)
ENGRAVING_LIP = (226, 221, 209)
POINTER_WHITE = (244, 241, 232)


def art(value):
    """Editor pixels to image pixels."""
    return value * ART_SCALE


# Where the editor puts its controls, in editor pixels: (x, y, width, height) or centre and size.
SWITCH_BOUNDS = (214, 88, 80, 80)
LOW_CUT_CENTRE, LOW_CUT_SIZE = (456, 120), 120
HIGH_CUT_CENTRE, HIGH_CUT_SIZE = (819, 120), 120
IMPEDANCE_CENTRE, IMPEDANCE_SIZE = (1024, 126), 100
LOGO_BOUNDS = (17, 63, 110, 114)

# Footer images: frame sizes in image pixels.
BANNER_FRAME = (342, 54)
SETTINGS_FRAME = (46, 54)

LOW_CUT_MARKS = ["OFF", "50", "80", "100", "150", "250", "500", "750", "1000", "1500", "2000"]
HIGH_CUT_MARKS = ["1.5", "2", "3", "4", "5", "6", "8", "10", "12", "15", "OFF"]
IMPEDANCE_MARKS = ["500", "600"]


def stepped_angles(count, sweep):
    """Pointer angles in degrees, clockwise from straight up, for count positions over sweep."""
    if count == 1:
        return [0.0]
    return [-sweep / 2 + sweep * i / (count - 1) for i in range(count)]


STEP_ANGLES = stepped_angles(11, 270.0)
LOAD_ANGLES = stepped_angles(2, 90.0)

# Knob geometry as fractions of the frame's half width, shared by strips and scales.
KNOB_SKIRT = 0.74
KNOB_CAP = 0.58
KNOB_FACE = 0.47
MARK_INNER = 0.82
MARK_OUTER = 0.95


def font(path, size):
    return ImageFont.truetype(str(path), size, layout_engine=ImageFont.Layout.BASIC)


def polar(centre, radius, degrees):
    """The point at radius from centre, degrees clockwise from straight up."""
    a = math.radians(degrees)
    return (centre[0] + radius * math.sin(a), centre[1] - radius * math.cos(a))


def downsample(image, size):
    """Scales a supersampled drawing down with correct edges for transparent pixels."""
    if image.mode == "RGBA":
        return image.convert("RGBa").resize(size, Image.LANCZOS).convert("RGBA")
    return image.resize(size, Image.LANCZOS)


def vertical_gradient(size, top, bottom):
    """An RGB image that runs from colour top to colour bottom."""
    ramp = Image.linear_gradient("L").resize(size, Image.BILINEAR)
    return Image.composite(Image.new("RGB", size, bottom), Image.new("RGB", size, top), ramp)


def noise(size, seed, amplitude):
    """Seeded grey noise around 128, for a fine enamel grain."""
    rng = random.Random(seed)
    data = bytes(128 + rng.randint(-amplitude, amplitude) for _ in range(size[0] * size[1]))
    return Image.frombytes("L", size, data)


def fill_through(base, mask, colour, opacity=1.0):
    """Paints colour onto base where mask is set."""
    if opacity < 1.0:
        mask = mask.point(lambda v: int(v * opacity + 0.5))
    base.paste(Image.new(base.mode, base.size, colour), (0, 0), mask)


def spaced_text(draw, centre, text, typeface, tracking, fill=255):
    """Draws text centred on a point with extra space between the letters."""
    advances = [typeface.getlength(ch) for ch in text]
    width = sum(advances) + tracking * (len(text) - 1)
    x = centre[0] - width / 2
    for ch, advance in zip(text, advances):
        draw.text((x, centre[1]), ch, font=typeface, fill=fill, anchor="lm")
        x += advance + tracking


class Engraving:
    """A supersampled mask of everything engraved into a panel, filled in at the end."""

    def __init__(self, size):
        self.size = size
        self.mask = Image.new("L", (size[0] * SUPERSAMPLE, size[1] * SUPERSAMPLE), 0)
        self.draw = ImageDraw.Draw(self.mask)

    @staticmethod
    def s(value):
        return value * SUPERSAMPLE

    def text(self, centre, text, path, size, tracking=0.0):
        typeface = font(path, self.s(size))
        spaced_text(self.draw, (self.s(centre[0]), self.s(centre[1])), text, typeface, self.s(tracking))

    def line(self, start, end, width):
        self.draw.line([(self.s(start[0]), self.s(start[1])), (self.s(end[0]), self.s(end[1]))],
                       fill=255, width=round(self.s(width)))

    def arc(self, centre, radius, start, end, width):
        c = (self.s(centre[0]), self.s(centre[1]))
        r = self.s(radius)
        # Pillow measures arcs clockwise from three o'clock; ours are clockwise from twelve.
        self.draw.arc([c[0] - r, c[1] - r, c[0] + r, c[1] + r], start - 90, end - 90,
                      fill=255, width=round(self.s(width)))

    def apply(self, image, ink=ENGRAVING, lip=ENGRAVING_LIP):
        """Fills the engraving: a light lip where the cut catches the light, then the paint."""
        mask = downsample(self.mask, self.size)
        lip_mask = ImageChops.subtract(ImageChops.offset(mask, 1, 2), mask)
        fill_through(image, lip_mask, lip, 0.55)
        fill_through(image, mask, ink)


# ------------------------------------------------------------------------------------------------
# Panel pieces


def enamel(size, seed):
    """A lit enamel surface with a fine grain."""
    surface = vertical_gradient(size, ENAMEL_TOP, ENAMEL_BOTTOM)
    grain = noise(size, seed, 3)
    return ImageChops.add(surface, Image.merge("RGB", [grain] * 3), offset=-128)


def draw_panel_edges(image):
    """A slight bevel round the panel and shading towards its ends."""
    w, h = image.size
    draw = ImageDraw.Draw(image)
    draw.line([(0, 0), (w, 0)], fill=(232, 228, 218), width=2)
    draw.line([(0, h - 2), (w, h - 2)], fill=(120, 114, 104), width=2)
    draw.line([(0, 0), (0, h)], fill=(224, 219, 208), width=2)
    draw.line([(w - 2, 0), (w - 2, h)], fill=(128, 122, 112), width=2)


def screw(size):
    """A chrome slotted panel screw, as an RGBA patch of size x size."""
    big = size * SUPERSAMPLE
    patch = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(patch)
    r = big * 0.40
    c = big / 2
    shadow = Image.new("L", (big, big), 0)
    ImageDraw.Draw(shadow).ellipse([c - r * 1.02, c - r * 0.95, c + r * 1.06, c + r * 1.14], fill=150)
    shadow = shadow.filter(ImageFilter.GaussianBlur(big * 0.04))
    patch.paste(Image.new("RGBA", (big, big), (40, 36, 30, 255)), (0, 0), shadow)
    head = vertical_gradient((big, big), (236, 236, 232), (112, 112, 110))
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).ellipse([c - r, c - r, c + r, c + r], fill=255)
    patch.paste(head.convert("RGBA"), (0, 0), mask)
    draw.ellipse([c - r, c - r, c + r, c + r], outline=(92, 90, 86, 255), width=max(1, big // 40))
    slot = [polar((c, c), r * 0.8, 30), polar((c, c), r * 0.8, 210)]
    draw.line(slot, fill=(48, 46, 44, 255), width=round(big * 0.09))
    return downsample(patch, (size, size))


def logo_badge(size):
    """The black enamel name plate over which the editor's About button lies."""
    w, h = size
    big = (w * SUPERSAMPLE, h * SUPERSAMPLE)
    s = SUPERSAMPLE
    plate = Image.new("RGBA", big, (0, 0, 0, 0))
    mask = Image.new("L", big, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, big[0] - 1, big[1] - 1], radius=14 * s, fill=255)
    plate.paste(vertical_gradient(big, (196, 196, 192), (104, 104, 100)).convert("RGBA"), (0, 0), mask)
    inner = Image.new("L", big, 0)
    ImageDraw.Draw(inner).rounded_rectangle([4 * s, 4 * s, big[0] - 4 * s, big[1] - 4 * s],
                                            radius=11 * s, fill=255)
    plate.paste(vertical_gradient(big, (34, 33, 32), (14, 14, 14)).convert("RGBA"), (0, 0), inner)

    draw = ImageDraw.Draw(plate)
    silver = (214, 208, 194, 255)
    for corner in [(14, 14), (w - 14, 14), (14, h - 14), (w - 14, h - 14)]:
        cx, cy = corner[0] * s, corner[1] * s
        draw.ellipse([cx - 4 * s, cy - 4 * s, cx + 4 * s, cy + 4 * s], fill=(150, 148, 142, 255))

    emblem(draw, (w / 2 * s, 64 * s), 32 * s, silver, 3 * s)

    spaced_text(draw, (w / 2 * s, 134 * s), "ORVELL", font(FONT_BOLD, 40 * s), 5 * s, fill=silver)
    draw.line([(34 * s, 162 * s), ((w - 34) * s, 162 * s)], fill=(150, 146, 136, 255), width=2 * s)
    spaced_text(draw, (w / 2 * s, 186 * s), "TARNWICK", font(FONT_REGULAR, 19 * s), 6 * s,
                fill=(182, 176, 162, 255))
    return downsample(plate, size)


def chrome_across(size, highlight=0.36):
    """A polished cylinder lit from the upper left: bright band, darker flanks."""
    w, h = size
    column = Image.new("L", (w, 1), 0)
    for x in range(w):
        t = (x + 0.5) / w
        level = 96 + 150 * math.exp(-((t - highlight) / 0.2) ** 2) + 30 * math.exp(-((t - 0.86) / 0.08) ** 2)
        column.putpixel((x, 0), max(0, min(255, round(level))))
    shade = column.resize((w, h), Image.NEAREST)
    return Image.merge("RGB", [shade, shade, shade.point(lambda v: min(255, v + 5))])


def rack_handle(size, margin=30):
    """A chrome rack handle standing off the panel: a round bar held by two mounting blocks.

    The patch has a margin on every side for the shadow; size is the handle's own size."""
    s = SUPERSAMPLE
    w, h = size
    m = margin * s
    big = ((w + 2 * margin) * s, (h + 2 * margin) * s)
    patch = Image.new("RGBA", big, (0, 0, 0, 0))
    block_h, bar_w, corner = 46 * s, 30 * s, 10 * s
    bar_box = [m + (w * s - bar_w) / 2, m + 12 * s, m + (w * s + bar_w) / 2, m + h * s - 12 * s]
    blocks = [[m + 6 * s, m, m + w * s - 6 * s, m + block_h],
              [m + 6 * s, m + h * s - block_h, m + w * s - 6 * s, m + h * s]]

    outline = Image.new("L", big, 0)
    od = ImageDraw.Draw(outline)
    od.rounded_rectangle(bar_box, radius=bar_w / 2, fill=255)
    for box in blocks:
        od.rounded_rectangle(box, radius=corner, fill=255)
    shadow = ImageChops.offset(outline, 8 * s, 12 * s).filter(ImageFilter.GaussianBlur(7 * s))
    fill_through(patch, shadow.point(lambda v: v * 120 // 255), (40, 34, 26, 255))

    bar = Image.new("L", big, 0)
    ImageDraw.Draw(bar).rounded_rectangle(bar_box, radius=bar_w / 2, fill=255)
    chrome = Image.new("RGB", big, 0)
    chrome.paste(chrome_across((round(bar_box[2] - bar_box[0]), big[1])), (round(bar_box[0]), 0))
    patch.paste(chrome.convert("RGBA"), (0, 0), bar)

    draw = ImageDraw.Draw(patch)
    for box in blocks:
        x0, y0, x1, y1 = (round(v) for v in box)
        mask = Image.new("L", (x1 - x0, y1 - y0), 0)
        ImageDraw.Draw(mask).rounded_rectangle([0, 0, x1 - x0 - 1, y1 - y0 - 1], radius=corner, fill=255)
        face = vertical_gradient((x1 - x0, y1 - y0), (232, 232, 228), (140, 140, 136))
        patch.paste(face.convert("RGBA"), (x0, y0), mask)
        draw.rounded_rectangle(box, radius=corner, outline=(104, 104, 100, 255), width=s)
        cy = (y0 + y1) / 2
        for cx in (x0 + 13 * s, x1 - 13 * s):
            draw.ellipse([cx - 5 * s, cy - 5 * s, cx + 5 * s, cy + 5 * s], fill=(96, 96, 94, 255))
            draw.ellipse([cx - 3 * s, cy - 3.5 * s, cx + 3 * s, cy + 2.5 * s], fill=(204, 204, 200, 255))
    return downsample(patch, (w + 2 * margin, h + 2 * margin))


def shadow_under(image, box, radius, blur, opacity, offset=(0, 4)):
    """A soft shadow on the panel under a raised rounded rectangle."""
    mask = Image.new("L", image.size, 0)
    x0, y0, x1, y1 = box
    ImageDraw.Draw(mask).rounded_rectangle([x0 + offset[0], y0 + offset[1], x1 + offset[0], y1 + offset[1]],
                                           radius=radius, fill=255)
    mask = mask.filter(ImageFilter.GaussianBlur(blur))
    fill_through(image, mask, (52, 46, 38), opacity)


def knob_scale(engraving, centre, frame_size, angles, marks, label_radius, label_size):
    """The ticks and the value texts round a knob, one per strip frame."""
    half = frame_size / 2
    for angle, text in zip(angles, marks):
        engraving.line(polar(centre, half * MARK_INNER, angle), polar(centre, half * MARK_OUTER, angle), 4)
        engraving.text(polar(centre, label_radius, angle), text, FONT_BOLD, label_size, 0.5)
    if len(angles) > 2:
        engraving.arc(centre, half * MARK_OUTER + 3, angles[0], angles[-1], 2)


def panel():
    image = enamel(PANEL_SIZE, seed=1)
    draw_panel_edges(image)
    engraving = Engraving(PANEL_SIZE)

    title_y = 428
    unit_size = 22
    title_size = 27

    # Power switch: ON above, OFF below, the title under it.
    sx, sy, sw, sh = (art(v) for v in SWITCH_BOUNDS)
    switch_centre = (sx + sw / 2, sy + sh / 2)
    engraving.text((switch_centre[0], sy - 14), "ON", FONT_BOLD, 24, 2)
    engraving.text((switch_centre[0], sy + sh + 22), "OFF", FONT_BOLD, 24, 2)
    engraving.text((switch_centre[0], title_y), "POWER", FONT_BOLD, title_size, 4)

    # The two stepped knobs.
    for centre, size, marks, unit, title in [
            (LOW_CUT_CENTRE, LOW_CUT_SIZE, LOW_CUT_MARKS, "CPS", "LOW CUT"),
            (HIGH_CUT_CENTRE, HIGH_CUT_SIZE, HIGH_CUT_MARKS, "KCS", "HIGH CUT")]:
        c = (art(centre[0]), art(centre[1]))
        knob_scale(engraving, c, art(size), STEP_ANGLES, marks, art(size) / 2 + 36, 23)
        engraving.text((c[0], c[1] + art(size) / 2 + 18), unit, FONT_REGULAR, unit_size, 3)
        engraving.text((c[0], title_y), title, FONT_BOLD, title_size, 4)

    # The impedance selector.
    zc = (art(IMPEDANCE_CENTRE[0]), art(IMPEDANCE_CENTRE[1]))
    zsize = art(IMPEDANCE_SIZE)
    knob_scale(engraving, zc, zsize, LOAD_ANGLES, IMPEDANCE_MARKS, zsize / 2 + 32, 23)
    engraving.text((zc[0], zc[1] + zsize / 2 + 22), "OHMS", FONT_REGULAR, unit_size, 3)
    engraving.text((zc[0], title_y), "IMPEDANCE", FONT_BOLD, title_size, 4)

    # Between the filters: what the unit is.
    mid_x = (art(LOW_CUT_CENTRE[0]) + art(HIGH_CUT_CENTRE[0])) / 2
    engraving.line((mid_x - 70, 204), (mid_x + 70, 204), 2)
    engraving.text((mid_x, 232), "PASSIVE", FONT_REGULAR, 21, 7)
    engraving.text((mid_x, 262), "PROGRAM FILTER", FONT_REGULAR, 21, 4)
    engraving.line((mid_x - 70, 290), (mid_x + 70, 290), 2)

    # Grooves that part the sections.
    for x in [338, 690, 1904, 2262]:
        engraving.line((x, 70), (x, 405), 2)

    engraving.apply(image)

    lx, ly, lw, lh = (art(v) for v in LOGO_BOUNDS)
    shadow_under(image, (lx, ly, lx + lw, ly + lh), 14, 6, 0.55)
    badge = logo_badge((lw, lh))
    image.paste(badge, (lx, ly), badge)

    handle = rack_handle((110, 320), margin=30)
    image.paste(handle, (2400 - 55 - 30, 240 - 160 - 30), handle)

    screw_image = screw(34)
    for x, y in [(62, 48), (62, 427), (2498, 48), (2498, 427)]:
        image.paste(screw_image, (x - 17, y - 17), screw_image)
    return image


# ------------------------------------------------------------------------------------------------
# Knobs and switch


def disc_mask(size, centre, radius):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).ellipse([centre[0] - radius, centre[1] - radius,
                                  centre[0] + radius, centre[1] + radius], fill=255)
    return mask


def fluted_mask(size, centre, radius, flutes, depth, rotation):
    """A disc with a scalloped rim that turns with the knob."""
    points = []
    steps = flutes * 16
    for i in range(steps):
        phi = 360.0 * i / steps
        r = radius - depth * abs(math.sin(math.radians(phi * flutes / 2)))
        points.append(polar(centre, r, phi + rotation))
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).polygon(points, fill=255)
    return mask


def knob_frame(frame_size, angle):
    """One frame of a black bakelite knob with a skirt and a white pointer line at angle."""
    big = frame_size * SUPERSAMPLE
    size = (big, big)
    c = (big / 2, big / 2)
    half = big / 2
    frame = Image.new("RGBA", size, (0, 0, 0, 0))

    shadow = disc_mask(size, (c[0] + half * 0.03, c[1] + half * 0.08), half * KNOB_SKIRT)
    shadow = shadow.filter(ImageFilter.GaussianBlur(half * 0.06))
    fill_through(frame, shadow.point(lambda v: v * 150 // 255), (30, 24, 18, 255))

    skirt = disc_mask(size, c, half * KNOB_SKIRT)
    frame.paste(vertical_gradient(size, (70, 68, 65), (8, 8, 8)).convert("RGBA"), (0, 0), skirt)
    skirt_top = disc_mask(size, c, half * (KNOB_SKIRT - 0.035))
    frame.paste(vertical_gradient(size, (44, 42, 40), (14, 13, 13)).convert("RGBA"), (0, 0), skirt_top)

    # Light catching the skirt's upper rim.
    rim = ImageChops.subtract(skirt, disc_mask(size, (c[0], c[1] + half * 0.02), half * KNOB_SKIRT))
    fill_through(frame, rim.point(lambda v: v * 90 // 255), (255, 255, 255, 255))

    cap_shadow = disc_mask(size, (c[0], c[1] + half * 0.03), half * KNOB_CAP)
    cap_shadow = cap_shadow.filter(ImageFilter.GaussianBlur(half * 0.03))
    fill_through(frame, cap_shadow.point(lambda v: v * 200 // 255), (4, 4, 4, 255))
    cap = fluted_mask(size, c, half * KNOB_CAP, 18, half * 0.035, angle)
    frame.paste(vertical_gradient(size, (86, 83, 79), (12, 12, 12)).convert("RGBA"), (0, 0), cap)
    face = disc_mask(size, c, half * KNOB_FACE)
    frame.paste(vertical_gradient(size, (16, 16, 15), (46, 44, 42)).convert("RGBA"), (0, 0), face)

    # A soft reflection of the room light on the face.
    glint = disc_mask(size, (c[0] - half * 0.12, c[1] - half * 0.2), half * 0.22)
    glint = glint.filter(ImageFilter.GaussianBlur(half * 0.1))
    glint = ImageChops.multiply(glint, face)
    fill_through(frame, glint.point(lambda v: v * 46 // 255), (255, 255, 255, 255))

    # The pointer: a white line from the face's centre over the skirt's rim.
    width = round(big * 0.028)
    start = polar(c, half * 0.16, angle)
    end = polar(c, half * (KNOB_SKIRT - 0.015), angle)
    pointer = Image.new("L", size, 0)
    pd = ImageDraw.Draw(pointer)
    pd.line([start, end], fill=255, width=width)
    for p in (start, end):
        pd.ellipse([p[0] - width / 2, p[1] - width / 2, p[0] + width / 2, p[1] + width / 2], fill=255)
    pointer = ImageChops.multiply(pointer, skirt)
    fill_through(frame, pointer, POINTER_WHITE + (255,))
    return downsample(frame, (frame_size, frame_size))


def knob_strip(frame_size, angles):
    strip = Image.new("RGBA", (frame_size, frame_size * len(angles)), (0, 0, 0, 0))
    for i, angle in enumerate(angles):
        strip.paste(knob_frame(frame_size, angle), (0, i * frame_size))
    return strip


def toggle_frame(frame_size, on):
    """A chrome bat-handle toggle in a hex nut on a black plate; the handle points up when on."""
    big = frame_size * SUPERSAMPLE
    size = (big, big)
    c = (big / 2, big / 2)
    half = big / 2
    frame = Image.new("RGBA", size, (0, 0, 0, 0))
    direction = -1 if on else 1

    plate_box = [half * 0.36, half * 0.04, big - half * 0.36, big - half * 0.04]
    plate = Image.new("L", size, 0)
    ImageDraw.Draw(plate).rounded_rectangle(plate_box, radius=half * 0.14, fill=255)
    plate_shadow = ImageChops.offset(plate, round(half * 0.02), round(half * 0.05))
    plate_shadow = plate_shadow.filter(ImageFilter.GaussianBlur(half * 0.04))
    fill_through(frame, plate_shadow.point(lambda v: v * 140 // 255), (30, 24, 18, 255))
    frame.paste(vertical_gradient(size, (92, 90, 86), (10, 10, 10)).convert("RGBA"), (0, 0), plate)
    inner_box = [v + half * d for v, d in zip(plate_box, (0.03, 0.03, -0.03, -0.03))]
    inner_plate = Image.new("L", size, 0)
    ImageDraw.Draw(inner_plate).rounded_rectangle(inner_box, radius=half * 0.11, fill=255)
    frame.paste(vertical_gradient(size, (36, 35, 34), (18, 18, 18)).convert("RGBA"), (0, 0), inner_plate)

    # Hex nut and a bright washer, lit from above.
    nut = Image.new("L", size, 0)
    ImageDraw.Draw(nut).polygon([polar(c, half * 0.34, 30 + 60 * k) for k in range(6)], fill=255)
    frame.paste(vertical_gradient(size, (236, 236, 232), (84, 84, 82)).convert("RGBA"), (0, 0), nut)
    ImageDraw.Draw(frame).polygon([polar(c, half * 0.34, 30 + 60 * k) for k in range(6)],
                                  outline=(70, 70, 68, 255), width=max(1, round(half * 0.012)))
    washer = disc_mask(size, c, half * 0.24)
    frame.paste(vertical_gradient(size, (110, 110, 108), (240, 240, 236)).convert("RGBA"), (0, 0), washer)
    hole = disc_mask(size, c, half * 0.14)
    frame.paste(Image.new("RGBA", size, (14, 14, 14, 255)), (0, 0), hole)

    # The bat: a tapered chrome lever seen end-on, foreshortened, with a ball end.
    tip = (c[0], c[1] + direction * half * 0.76)
    base_w, tip_w, ball = half * 0.11, half * 0.075, half * 0.13
    lever = Image.new("L", size, 0)
    ld = ImageDraw.Draw(lever)
    ld.polygon([(c[0] - base_w, c[1]), (c[0] + base_w, c[1]),
                (tip[0] + tip_w, tip[1]), (tip[0] - tip_w, tip[1])], fill=255)
    ld.ellipse([c[0] - base_w, c[1] - base_w, c[0] + base_w, c[1] + base_w], fill=255)
    ld.ellipse([tip[0] - ball, tip[1] - ball, tip[0] + ball, tip[1] + ball], fill=255)
    lever_shadow = ImageChops.offset(lever, round(half * 0.05), round(half * 0.08))
    lever_shadow = lever_shadow.filter(ImageFilter.GaussianBlur(half * 0.05))
    fill_through(frame, lever_shadow.point(lambda v: v * 170 // 255), (0, 0, 0, 255))
    chrome = Image.new("RGB", size, 0)
    chrome.paste(chrome_across((round(2 * ball), big)), (round(c[0] - ball), 0))
    frame.paste(chrome.convert("RGBA"), (0, 0), lever)
    highlight = disc_mask(size, (tip[0] - ball * 0.3, tip[1] - ball * 0.35), ball * 0.4)
    highlight = highlight.filter(ImageFilter.GaussianBlur(ball * 0.2))
    fill_through(frame, highlight.point(lambda v: v * 220 // 255), (255, 255, 255, 255))
    return downsample(frame, (frame_size, frame_size))


def switch_strip(frame_size):
    strip = Image.new("RGBA", (frame_size, frame_size * 2), (0, 0, 0, 0))
    strip.paste(toggle_frame(frame_size, on=True), (0, 0))
    strip.paste(toggle_frame(frame_size, on=False), (0, frame_size))
    return strip


# ------------------------------------------------------------------------------------------------
# About page


def about():
    w, h = PANEL_SIZE
    image = vertical_gradient(PANEL_SIZE, (30, 29, 28), (12, 12, 12))
    grain = noise(PANEL_SIZE, seed=2, amplitude=1)
    image = ImageChops.add(image, Image.merge("RGB", [grain] * 3), offset=-128)
    draw = ImageDraw.Draw(image)
    draw.line([(0, 1), (w, 1)], fill=(70, 68, 64), width=2)

    s = SUPERSAMPLE
    layer = Image.new("L", (w * s, h * s), 0)
    ld = ImageDraw.Draw(layer)
    emblem(ld, (640 * s, 84 * s), 36 * s, 255, 4 * s)
    spaced_text(ld, (640 * s, 206 * s), "ORVELL", font(FONT_BOLD, 112 * s), 20 * s)
    spaced_text(ld, (640 * s, 296 * s), "PASSIVE PROGRAM FILTER", font(FONT_REGULAR, 30 * s), 9 * s)
    spaced_text(ld, (640 * s, 358 * s), "by Tarnwick", font(FONT_REGULAR, 30 * s), 2 * s)
    fill_through(image, downsample(layer, PANEL_SIZE), (222, 215, 200))

    layer = Image.new("L", (w * s, h * s), 0)
    ld = ImageDraw.Draw(layer)
    credits_x = 1560
    ld.text((credits_x * s, 118 * s), "TYPEFACES", font=font(FONT_BOLD, 24 * s), fill=255, anchor="ls")
    lines = [
        ("Source Sans Pro", "Copyright 2010-2018 Adobe, with Reserved Font Name 'Source'."),
        ("", "Licensed under the SIL Open Font License, Version 1.1."),
        ("Liberation Mono", "Digitized data copyright 2010 Google Corporation."),
        ("", "Copyright 2012 Red Hat, Inc., with Reserved Font Name Liberation."),
        ("", "Licensed under the SIL Open Font License, Version 1.1."),
    ]
    y = 160
    for name, text in lines:
        if name:
            y += 14
            ld.text((credits_x * s, y * s), name, font=font(FONT_BOLD, 24 * s), fill=255, anchor="ls")
            y += 34
        ld.text((credits_x * s, y * s), text, font=font(FONT_REGULAR, 22 * s), fill=210, anchor="ls")
        y += 32
    fill_through(image, downsample(layer, PANEL_SIZE), (196, 190, 176))

    draw.line([(1440, 90), (1440, 400)], fill=(78, 75, 70), width=2)
    hint = Image.new("L", (w * s, h * s), 0)
    spaced_text(ImageDraw.Draw(hint), (2420 * s, 440 * s), "CLICK TO CLOSE", font(FONT_REGULAR, 18 * s), 4 * s)
    fill_through(image, downsample(hint, PANEL_SIZE), (120, 116, 108))
    return image


# ------------------------------------------------------------------------------------------------
# Footer strips


def emblem(draw, centre, radius, colour, width):
    """The maker's mark: a ring with the response of a band filter across it."""
    x, y = centre
    draw.ellipse([x - radius, y - radius, x + radius, y + radius], outline=colour, width=width)
    curve = []
    for i in range(41):
        t = i / 40
        lift = 1 / (1 + ((t - 0.5) / 0.24) ** 6)
        curve.append((x - radius * 0.78 + t * radius * 1.56, y + radius * 0.42 - lift * radius * 0.8))
    draw.line(curve, fill=colour, width=width, joint="curve")


def banner_frame(pressed):
    w, h = BANNER_FRAME
    s = SUPERSAMPLE
    frame = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 255))
    draw = ImageDraw.Draw(frame)
    colour = (238, 232, 218, 255) if pressed else (176, 170, 156, 255)
    shift = s if pressed else 0
    emblem(draw, (28 * s, 27 * s + shift), 15 * s, colour, round(2.2 * s))
    spaced_text(draw, (150 * s, 28 * s + shift), "TARNWICK", font(FONT_BOLD, 27 * s), 9 * s, fill=colour)
    return downsample(frame, BANNER_FRAME)


def gear(draw, centre, outer, inner, teeth, colour, hole):
    points = []
    steps = teeth * 4
    for i in range(steps):
        phi = 360.0 * (i + 0.5) / steps
        r = outer if (i % 4) in (1, 2) else inner
        points.append(polar(centre, r, phi))
    draw.polygon(points, fill=colour)
    x, y = centre
    draw.ellipse([x - hole, y - hole, x + hole, y + hole], fill=(0, 0, 0, 255))


def settings_frame(pressed):
    w, h = SETTINGS_FRAME
    s = SUPERSAMPLE
    frame = Image.new("RGBA", (w * s, h * s), (0, 0, 0, 255))
    draw = ImageDraw.Draw(frame)
    colour = (238, 232, 218, 255) if pressed else (176, 170, 156, 255)
    shift = s if pressed else 0
    gear(draw, (23 * s, 27 * s + shift), 17 * s, 12.5 * s, 8, colour, 6 * s)
    return downsample(frame, SETTINGS_FRAME)


def two_frame_strip(make):
    up, down = make(False), make(True)
    strip = Image.new("RGBA", (up.width, up.height * 2))
    strip.paste(up, (0, 0))
    strip.paste(down, (0, up.height))
    return strip


# ------------------------------------------------------------------------------------------------
# Icons


def knob_icon(size):
    """The product's icon: a bakelite knob on an enamel tile."""
    big = size * SUPERSAMPLE
    tile = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).rounded_rectangle([big * 0.04, big * 0.04, big * 0.96, big * 0.96],
                                           radius=big * 0.2, fill=255)
    tile.paste(vertical_gradient((big, big), ENAMEL_TOP, ENAMEL_BOTTOM).convert("RGBA"), (0, 0), mask)
    tile = downsample(tile, (size, size))
    knob_size = round(size * 0.9)
    offset = (size - knob_size) // 2
    tile.alpha_composite(knob_frame(knob_size, -45), (offset, offset))
    return tile


def maker_icon(size):
    """The maker's icon: the emblem in cream on a black tile."""
    big = size * SUPERSAMPLE
    tile = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(tile)
    draw.rounded_rectangle([big * 0.04, big * 0.04, big * 0.96, big * 0.96], radius=big * 0.2,
                           fill=(22, 21, 20, 255), outline=(150, 146, 136, 255), width=max(1, round(big * 0.02)))
    emblem(draw, (big / 2, big / 2), big * 0.32, (222, 215, 200, 255), max(1, round(big * 0.06)))
    return downsample(tile, (size, size))


def folder_icon(size):
    """A folder in warm grey carrying the maker's emblem."""
    big = size * SUPERSAMPLE
    tile = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(tile)
    u = big / 16
    draw.rounded_rectangle([1 * u, 2.5 * u, 7 * u, 5 * u], radius=u * 0.6, fill=(150, 142, 126, 255))
    draw.rounded_rectangle([1 * u, 3.6 * u, 15 * u, 14 * u], radius=u * 0.8, fill=(168, 160, 144, 255))
    draw.rounded_rectangle([1 * u, 5 * u, 15 * u, 14 * u], radius=u * 0.8, fill=(206, 199, 184, 255))
    emblem(draw, (8 * u, 9.5 * u), 3 * u, (40, 37, 34, 255), max(1, round(u * 0.5)))
    return downsample(tile, (size, size))


def png_bytes(image):
    buffer = io.BytesIO()
    image.save(buffer, format="PNG", optimize=True)
    return buffer.getvalue()


def write_ico(path, draw_icon, sizes):
    """An ICO file whose entries are PNG images (a form every current reader accepts)."""
    images = [png_bytes(draw_icon(size)) for size in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, data in zip(sizes, images):
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    path.write_bytes(header + directory + b"".join(images))


def write_icns(path, draw_icon):
    """A macOS icon family with PNG entries from 16 to 1024 pixels."""
    types = [(b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128),
             (b"ic08", 256), (b"ic09", 512), (b"ic10", 1024)]
    body = b""
    for kind, size in types:
        data = png_bytes(draw_icon(size))
        body += kind + struct.pack(">I", len(data) + 8) + data
    path.write_bytes(b"icns" + struct.pack(">I", len(body) + 8) + body)


def save_png(image, path):
    image.save(path, format="PNG", optimize=True)


def main():
    PRODUCT_DIR.mkdir(parents=True, exist_ok=True)
    COMMON_DIR.mkdir(parents=True, exist_ok=True)

    save_png(panel(), PRODUCT_DIR / "Background.png")
    save_png(about(), PRODUCT_DIR / "About.png")
    save_png(knob_strip(art(LOW_CUT_SIZE), STEP_ANGLES), PRODUCT_DIR / "StepKnob.png")
    save_png(knob_strip(art(IMPEDANCE_SIZE), LOAD_ANGLES), PRODUCT_DIR / "KnobLoad.png")
    save_png(switch_strip(art(SWITCH_BOUNDS[2])), PRODUCT_DIR / "Switch.png")
    write_ico(PRODUCT_DIR / "TWIcon.ico", knob_icon, [16, 32, 48, 256])
    write_icns(PRODUCT_DIR / "TWIcon.icns", knob_icon)

    save_png(two_frame_strip(banner_frame), COMMON_DIR / "banner.png")
    save_png(two_frame_strip(settings_frame), COMMON_DIR / "settings.png")
    write_ico(COMMON_DIR / "TWIcon.ico", maker_icon, [16, 32, 48, 256])
    write_ico(COMMON_DIR / "TWFolderIcon.ico", folder_icon, [16, 32, 48, 256])


if __name__ == "__main__":
    main()
