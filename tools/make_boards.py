#!/usr/bin/env python3
"""Writes large synthetic boards for the benchmarks.

Each board is written twice, as a KiCad 8 board (.kicad_pcb) and as the same
design in the Tavrel JSON design description (.json), holding what the KiCad
reader serves from the board, so that both give the same insertion file
(the silk-screen drawings of each footprint, the pads, the outline on
BOARD, the place origin). The boards hold footprints of many kinds
(chip passives, SOT-23, SOICs, QFNs, TQFPs, BGAs, pin headers, DIPs, radial
capacitors, mounting holes, fiducials, test points) on both sides and at many
angles, with a rounded board outline on Edge.Cuts and a place origin.

Everything is derived from the seed, so the same command writes the same bytes.
Boards already in the output folder that were written by this version of the
generator with the same seed are reused.

Usage: make_boards.py [--out DIR] [--sizes 1000,10000,...] [--seed N] [--jobs N]
                      [--formats kicad,json] [--force]
"""

import argparse
import json
import math
import multiprocessing
import os
import random
import sys
import time

# Bump whenever the written text changes, so that stale boards are rewritten.
GENERATOR_VERSION = 2
DEFAULT_SIZES = [1000, 10000, 20000, 100000, 300000]
DEFAULT_SEED = 20240108
MANIFEST = "boards-manifest.json"

MASK64 = (1 << 64) - 1
NM_PER_DB = 10  # 1 database unit = 10 nm (100000 to the millimetre)

# JSON layer ids of KiCad's canonical layer names, as the KiCad reader serves them.
LAYER_IDS = {"F.Cu": 1, "B.Cu": 2, "Edge.Cuts": 3, "F.SilkS": 6, "B.SilkS": 7}
JSON_LAYERS = [(1, "TOP"), (2, "BOTTOM"), (3, "BOARD"), (6, "TOP SILK"), (7, "BOT SILK")]

KICAD_LAYERS = """\t(layers
\t\t(0 "F.Cu" signal)
\t\t(31 "B.Cu" signal)
\t\t(32 "B.Adhes" user "B.Adhesive")
\t\t(33 "F.Adhes" user "F.Adhesive")
\t\t(34 "B.Paste" user)
\t\t(35 "F.Paste" user)
\t\t(36 "B.SilkS" user "B.Silkscreen")
\t\t(37 "F.SilkS" user "F.Silkscreen")
\t\t(38 "B.Mask" user)
\t\t(39 "F.Mask" user)
\t\t(40 "Dwgs.User" user "User.Drawings")
\t\t(41 "Cmts.User" user "User.Comments")
\t\t(42 "Eco1.User" user "User.Eco1")
\t\t(43 "Eco2.User" user "User.Eco2")
\t\t(44 "Edge.Cuts" user)
\t\t(45 "Margin" user)
\t\t(46 "B.CrtYd" user "B.Courtyard")
\t\t(47 "F.CrtYd" user "F.Courtyard")
\t\t(48 "B.Fab" user)
\t\t(49 "F.Fab" user)
\t)
"""

PLOT_PARAMS = """\t\t(pcbplotparams
\t\t\t(layerselection 0x00010fc_ffffffff)
\t\t\t(plot_on_all_layers_selection 0x0000000_00000000)
\t\t\t(disableapertmacros no)
\t\t\t(usegerberextensions no)
\t\t\t(usegerberattributes yes)
\t\t\t(usegerberadvancedattributes yes)
\t\t\t(creategerberjobfile yes)
\t\t\t(dashed_line_dash_ratio 12.000000)
\t\t\t(dashed_line_gap_ratio 3.000000)
\t\t\t(svgprecision 4)
\t\t\t(plotframeref no)
\t\t\t(viasonmask no)
\t\t\t(mode 1)
\t\t\t(useauxorigin yes)
\t\t\t(hpglpennumber 1)
\t\t\t(hpglpenspeed 20)
\t\t\t(hpglpendiameter 15.000000)
\t\t\t(pdf_front_fp_property_popups yes)
\t\t\t(pdf_back_fp_property_popups yes)
\t\t\t(dxfpolygonmode yes)
\t\t\t(dxfimperialunits yes)
\t\t\t(dxfusepcbnewfont yes)
\t\t\t(psnegative no)
\t\t\t(psa4output no)
\t\t\t(plotreference yes)
\t\t\t(plotvalue yes)
\t\t\t(plotfptext yes)
\t\t\t(plotinvisibletext no)
\t\t\t(sketchpadsonfab no)
\t\t\t(subtractmaskfromsilk no)
\t\t\t(outputformat 1)
\t\t\t(mirror no)
\t\t\t(drillshape 0)
\t\t\t(scaleselection 1)
\t\t\t(outputdirectory "gerbers/")
\t\t)
"""


# ---------------------------------------------------------------------------
# Numbers

def mm(nm):
    """KiCad's text for a length held in nanometres: mm, at most 6 decimals."""
    if nm % 1000000 == 0:
        return str(nm // 1000000)
    sign = "-" if nm < 0 else ""
    whole, frac = divmod(abs(nm), 1000000)
    return ("%s%d.%06d" % (sign, whole, frac)).rstrip("0")


def deg(tenths):
    """Degrees from tenths, shortest form ("90", "-90", "12.5")."""
    sign = "-" if tenths < 0 else ""
    whole, frac = divmod(abs(tenths), 10)
    return "%s%d" % (sign, whole) if frac == 0 else "%s%d.%d" % (sign, whole, frac)


def norm_pad(tenths):
    """Pad angles as KiCad writes them: [0, 360)."""
    return tenths % 3600


def norm_fp(tenths):
    """Footprint angles as KiCad writes them: (-180, 180]."""
    t = tenths % 3600
    return t - 3600 if t > 1800 else t


def splitmix(x):
    x = (x + 0x9E3779B97F4A7C15) & MASK64
    x = ((x ^ (x >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
    x = ((x ^ (x >> 27)) * 0x94D049BB133111EB) & MASK64
    return x ^ (x >> 31)


def uuid_text(seed, index, slot):
    """A unique, random-looking uuid for the slot-th item of the index-th footprint."""
    a = splitmix((seed << 40) ^ (index << 16) ^ slot)
    b = splitmix(a)
    return "%08x-%04x-4%03x-%04x-%012x" % (
        a >> 32, (a >> 16) & 0xFFFF, a & 0xFFF, 0x8000 | (b >> 50), b & 0xFFFFFFFFFFFF)


# ---------------------------------------------------------------------------
# The footprint library, in the library frame (top side, angle 0), KiCad axes
# (y down), nanometres.

class Pad:
    __slots__ = ("number", "kind", "shape", "x", "y", "angle", "w", "h", "drill",
                 "rratio", "fiducial", "function")

    def __init__(self, number, kind, shape, x, y, w, h, angle=0, drill=0, rratio=0.0,
                 fiducial=False, function=None):
        self.number, self.kind, self.shape = number, kind, shape
        self.x, self.y, self.angle = x, y, angle
        self.w, self.h, self.drill = w, h, drill
        self.rratio, self.fiducial, self.function = rratio, fiducial, function


class Kind:
    """One concrete footprint: its pads, its drawings and its texts."""

    def __init__(self, name, lib, descr, tags, prefix, values, attr, model):
        self.name, self.lib, self.descr, self.tags = name, lib, descr, tags
        self.prefix, self.values, self.attr, self.model = prefix, values, attr, model
        self.pads = []
        # ("line", layer, x1, y1, x2, y2, width) / ("rect", layer, x1, y1, x2, y2, width)
        # ("circle", layer, cx, cy, r, width) / ("arc", layer, sx, sy, mx, my, ex, ey, width)
        self.graphics = []
        self.courtyard = (0, 0, 0, 0)
        self.ref_at = (0, 0)
        self.value_at = (0, 0)
        self.fab_text_size = 1000000

    def line(self, layer, x1, y1, x2, y2, width):
        self.graphics.append(("line", layer, x1, y1, x2, y2, width))

    def outline(self, layer, x1, y1, x2, y2, width):
        self.line(layer, x1, y1, x2, y1, width)
        self.line(layer, x2, y1, x2, y2, width)
        self.line(layer, x2, y2, x1, y2, width)
        self.line(layer, x1, y2, x1, y1, width)

    def chamfered(self, layer, x1, y1, x2, y2, c, width):
        """A body outline with pin 1's corner cut, as the fab layer draws it."""
        self.line(layer, x1 + c, y1, x2, y1, width)
        self.line(layer, x2, y1, x2, y2, width)
        self.line(layer, x2, y2, x1, y2, width)
        self.line(layer, x1, y2, x1, y1 + c, width)
        self.line(layer, x1, y1 + c, x1 + c, y1, width)

    def finish(self, cx1, cy1, cx2, cy2):
        """Sets the courtyard (drawn as a rectangle) and places the texts around it."""
        self.courtyard = (cx1, cy1, cx2, cy2)
        self.graphics.append(("rect", "CrtYd", cx1, cy1, cx2, cy2, 50000))
        self.ref_at = ((cx1 + cx2) // 2, cy1 - 730000)
        self.value_at = ((cx1 + cx2) // 2, cy2 + 730000)
        span = min(cx2 - cx1, cy2 - cy1)
        self.fab_text_size = max(200000, min(1000000, (span // 4) // 10000 * 10000))
        return self


SILK, FAB = 120000, 100000


def chip_kind(code, metric, prefix, pad_w, pad_h, pitch, body_l, body_w, values, lib, what):
    k = Kind("%s_%s_%sMetric" % (prefix if prefix != "C" else "C", code, metric), lib,
             "%s SMD %s (%s Metric), square (rectangular) end terminal, IPC_7351 nominal, "
             "(Body size source: IPC-SM-782 page 72), generated with the footprint generator"
             % (what, code, metric), what.lower(), prefix, values, "smd",
             "${KICAD8_3DMODEL_DIR}/%s.3dshapes/%s_%s_%sMetric.wrl" % (lib, prefix, code, metric))
    half = pitch // 2
    k.pads = [Pad("1", "smd", "roundrect", -half, 0, pad_w, pad_h, rratio=0.25),
              Pad("2", "smd", "roundrect", half, 0, pad_w, pad_h, rratio=0.25)]
    bx, by = body_l // 2, body_w // 2
    k.outline("Fab", -bx, -by, bx, by, FAB)
    sx = max(0, half - pad_w // 2 - 160000)
    k.line("SilkS", -sx, -by - 110000, sx, -by - 110000, SILK)
    k.line("SilkS", -sx, by + 110000, sx, by + 110000, SILK)
    cx = half + pad_w // 2 + 250000
    cy = max(by, pad_h // 2) + 250000
    return k.finish(-cx, -cy, cx, cy)


def sot23_kind():
    k = Kind("SOT-23", "Package_TO_SOT_SMD",
             "SOT, 3 Pin (JEDEC TO-236 Var AB), generated with the footprint generator",
             "SOT TO_SOT_SMD", "Q", ["MMBT3904", "MMBT3906", "BSS138", "BAT54S"], "smd",
             "${KICAD8_3DMODEL_DIR}/Package_TO_SOT_SMD.3dshapes/SOT-23.wrl")
    k.pads = [Pad("1", "smd", "roundrect", -1137500, -950000, 1325000, 600000, rratio=0.25),
              Pad("2", "smd", "roundrect", -1137500, 950000, 1325000, 600000, rratio=0.25),
              Pad("3", "smd", "roundrect", 1137500, 0, 1325000, 600000, rratio=0.25)]
    k.chamfered("Fab", -650000, -1450000, 650000, 1450000, 325000, FAB)
    k.line("SilkS", 0, -1560000, 650000, -1560000, SILK)
    k.line("SilkS", 0, 1560000, 650000, 1560000, SILK)
    k.line("SilkS", 0, 1560000, -650000, 1560000, SILK)
    k.line("SilkS", 0, -1560000, -650000, -1560000, SILK)
    return k.finish(-2050000, -1700000, 2050000, 1700000)


def soic_kind(pins):
    body_l = {8: 4900000, 14: 8650000, 16: 9900000}[pins]
    k = Kind("SOIC-%d_3.9x%gmm_P1.27mm" % (pins, body_l / 1e6), "Package_SO",
             "SOIC, %d Pin (JEDEC MS-012AA, https://example.invalid/ms-012.pdf), "
             "generated with the footprint generator" % pins,
             "SOIC SO", "U", ["OPAMP-DUAL", "QUAD-NAND", "EEPROM-64K", "RS485-XCVR", "LDO-ADJ"],
             "smd", "${KICAD8_3DMODEL_DIR}/Package_SO.3dshapes/SOIC-%d_3.9x%gmm_P1.27mm.wrl"
             % (pins, body_l / 1e6))
    per_side = pins // 2
    y0 = -(per_side - 1) * 1270000 // 2
    for i in range(per_side):
        k.pads.append(Pad(str(i + 1), "smd", "roundrect", -2475000, y0 + i * 1270000,
                          1950000, 600000, rratio=0.25))
    for i in range(per_side):
        k.pads.append(Pad(str(per_side + i + 1), "smd", "roundrect", 2475000,
                          -y0 - i * 1270000, 1950000, 600000, rratio=0.25))
    by = body_l // 2
    k.chamfered("Fab", -1950000, -by, 1950000, by, 975000, FAB)
    k.line("SilkS", 0, -by - 110000, 1950000, -by - 110000, SILK)
    k.line("SilkS", 0, -by - 110000, -3450000, -by - 110000, SILK)
    k.line("SilkS", 0, by + 110000, 1950000, by + 110000, SILK)
    k.line("SilkS", 0, by + 110000, -1950000, by + 110000, SILK)
    return k.finish(-3700000, -by - 250000, 3700000, by + 250000)


def quad_kind(name, lib, descr, pins, pitch, row, pad_l, pad_w, body, exposed, values):
    """QFNs and QFPs: pins on four sides, the top and bottom rows turned by 90 degrees."""
    k = Kind(name, lib, descr, "QFN QFP", "U", values, "smd",
             "${KICAD8_3DMODEL_DIR}/%s.3dshapes/%s.wrl" % (lib, name))
    per_side = pins // 4
    start = -(per_side - 1) * pitch // 2
    number = 1
    for i in range(per_side):  # left, top to bottom
        k.pads.append(Pad(str(number), "smd", "roundrect", -row, start + i * pitch, pad_l, pad_w,
                          rratio=0.25))
        number += 1
    for i in range(per_side):  # bottom, left to right
        k.pads.append(Pad(str(number), "smd", "roundrect", start + i * pitch, row, pad_l, pad_w,
                          angle=900, rratio=0.25))
        number += 1
    for i in range(per_side):  # right, bottom to top
        k.pads.append(Pad(str(number), "smd", "roundrect", row, -start - i * pitch, pad_l, pad_w,
                          rratio=0.25))
        number += 1
    for i in range(per_side):  # top, right to left
        k.pads.append(Pad(str(number), "smd", "roundrect", -start - i * pitch, -row, pad_l, pad_w,
                          angle=900, rratio=0.25))
        number += 1
    if exposed:
        k.pads.append(Pad(str(number), "smd", "rect", 0, 0, exposed, exposed))
    b = body // 2
    k.chamfered("Fab", -b, -b, b, b, min(1000000, b // 3), FAB)
    s = b + 110000
    t = -start + pitch // 2 + 100000
    for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        k.line("SilkS", sx * s, sy * s, sx * t, sy * s, SILK)
        k.line("SilkS", sx * s, sy * s, sx * s, sy * t, SILK)
    k.graphics.append(("circle", "SilkS", -s - 300000, -s - 300000, 100000, SILK))
    c = row + pad_l // 2 + 250000
    return k.finish(-c, -c, c, c)


BGA_ROWS = "ABCDEFGHJKLMNPRTUVWY"


def bga_kind(n, pitch, body, values):
    name = "BGA-%d_%dx%d_%gx%gmm_Layout%dx%d_P%gmm" % (n * n, n, n, body / 1e6, body / 1e6,
                                                         n, n, pitch / 1e6)
    k = Kind(name, "Package_BGA",
             "BGA-%d, %dx%d, %gx%gmm package, pitch %gmm" % (n * n, n, n, body / 1e6, body / 1e6,
                                                               pitch / 1e6),
             "BGA", "U", values, "smd",
             "${KICAD8_3DMODEL_DIR}/Package_BGA.3dshapes/%s.wrl" % name)
    start = -(n - 1) * pitch // 2
    for r in range(n):
        for c in range(n):
            k.pads.append(Pad("%s%d" % (BGA_ROWS[r], c + 1), "smd", "circle",
                              start + c * pitch, start + r * pitch, pitch * 45 // 100,
                              pitch * 45 // 100))
    b = body // 2
    k.chamfered("Fab", -b, -b, b, b, 1000000, FAB)
    s = b + 110000
    k.line("SilkS", -s, -s + 1500000, -s, -s, SILK)
    k.line("SilkS", -s, -s, -s + 1500000, -s, SILK)
    k.line("SilkS", s, -s, s, s, SILK)
    k.line("SilkS", s, s, -s, s, SILK)
    k.graphics.append(("arc", "SilkS", -s - 400000, -s + 200000, -s - 541421, -s - 141421,
                       -s - 200000, -s - 400000, SILK))
    return k.finish(-b - 1000000, -b - 1000000, b + 1000000, b + 1000000)


def header_kind(rows, cols):
    name = "PinHeader_%dx%02d_P2.54mm_Vertical" % (cols, rows)
    k = Kind(name, "Connector_PinHeader_2.54mm",
             "Through hole straight pin header, %dx%02d, 2.54mm pitch, %s row" %
             (cols, rows, "single" if cols == 1 else "double"),
             "Through hole pin header THT %dx%02d 2.54mm" % (cols, rows), "J",
             ["Conn_%02dx%02d" % (cols, rows)], "through_hole",
             "${KICAD8_3DMODEL_DIR}/Connector_PinHeader_2.54mm.3dshapes/%s.wrl" % name)
    number = 1
    for r in range(rows):
        for c in range(cols):
            shape = "rect" if number == 1 else "oval"
            k.pads.append(Pad(str(number), "thru_hole", shape, c * 2540000, r * 2540000,
                              1700000, 1700000, drill=1000000, function="Pin_%d" % number))
            number += 1
    x2 = (cols - 1) * 2540000 + 1270000
    y2 = (rows - 1) * 2540000 + 1270000
    k.chamfered("Fab", -1270000, -1270000, x2, y2, 635000, FAB)
    k.outline("SilkS", -1330000, 1270000, x2 + 60000, y2 + 60000, SILK)
    k.line("SilkS", -1330000, 0, -1330000, -1330000, SILK)
    k.line("SilkS", -1330000, -1330000, 0, -1330000, SILK)
    return k.finish(-1800000, -1800000, x2 + 530000, y2 + 530000)


def dip_kind(pins):
    name = "DIP-%d_W7.62mm" % pins
    k = Kind(name, "Package_DIP", "%d-lead though-hole mounted DIP package, row spacing 7.62 mm "
             "(300 mils)" % pins, "THT DIP DIL PDIP 2.54mm 7.62mm 300mil", "U",
             ["TIMER-555", "OPTO-COUPLER", "DUAL-COMPARATOR"], "through_hole",
             "${KICAD8_3DMODEL_DIR}/Package_DIP.3dshapes/%s.wrl" % name)
    per_side = pins // 2
    for i in range(per_side):
        k.pads.append(Pad(str(i + 1), "thru_hole", "rect" if i == 0 else "oval", 0, i * 2540000,
                          1600000, 1600000, drill=800000))
    for i in range(per_side):
        k.pads.append(Pad(str(per_side + i + 1), "thru_hole", "oval", 7620000,
                          (per_side - 1 - i) * 2540000, 1600000, 1600000, drill=800000))
    y2 = (per_side - 1) * 2540000 + 1270000
    k.chamfered("Fab", 635000, -1270000, 6985000, y2, 1000000, FAB)
    k.graphics.append(("arc", "SilkS", 2810000, -1330000, 3810000, -330000, 4810000, -1330000,
                       SILK))
    k.line("SilkS", 2810000, -1330000, 1160000, -1330000, SILK)
    k.line("SilkS", 1160000, -1330000, 1160000, y2 + 60000, SILK)
    k.line("SilkS", 1160000, y2 + 60000, 6460000, y2 + 60000, SILK)
    k.line("SilkS", 6460000, y2 + 60000, 6460000, -1330000, SILK)
    k.line("SilkS", 6460000, -1330000, 4810000, -1330000, SILK)
    return k.finish(-1100000, -1550000, 8700000, y2 + 280000)


def radial_cap_kind(d, pitch):
    name = "CP_Radial_D%gmm_P%gmm" % (d / 1e6, pitch / 1e6)
    k = Kind(name, "Capacitor_THT", "CP, Radial series, Radial, pin pitch=%gmm, diameter=%gmm, "
             "Electrolytic Capacitor" % (pitch / 1e6, d / 1e6), "CP Radial series Radial", "C",
             ["100uF", "220uF", "470uF", "1000uF"], "through_hole",
             "${KICAD8_3DMODEL_DIR}/Capacitor_THT.3dshapes/%s.wrl" % name)
    k.pads = [Pad("1", "thru_hole", "rect", 0, 0, 1600000, 1600000, drill=800000),
              Pad("2", "thru_hole", "circle", pitch, 0, 1600000, 1600000, drill=800000)]
    r = d // 2
    k.graphics.append(("circle", "Fab", pitch // 2, 0, r, FAB))
    k.graphics.append(("circle", "SilkS", pitch // 2, 0, r + 120000, SILK))
    k.line("SilkS", -1500000, -1000000, -1000000, -1000000, SILK)
    k.line("SilkS", -1250000, -1250000, -1250000, -750000, SILK)
    c = r + 250000
    return k.finish(pitch // 2 - c, -c, pitch // 2 + c, c)


def mounting_hole_kind(plated):
    name = "MountingHole_3.2mm_M3" + ("_Pad" if plated else "")
    k = Kind(name, "MountingHole", "Mounting Hole 3.2mm, M3" + (", with pad" if plated else ""),
             "mounting hole 3.2mm m3", "H", ["MountingHole"], "exclude_from_bom", "")
    if plated:
        k.pads = [Pad("1", "thru_hole", "circle", 0, 0, 6400000, 6400000, drill=3200000)]
    else:
        k.pads = [Pad("", "np_thru_hole", "circle", 0, 0, 3200000, 3200000, drill=3200000)]
    k.graphics.append(("circle", "SilkS", 0, 0, 3200000, 150000))
    k.graphics.append(("circle", "Fab", 0, 0, 3450000, 50000))
    return k.finish(-3450000, -3450000, 3450000, 3450000)


def fiducial_kind():
    k = Kind("Fiducial_1mm_Mask2mm", "Fiducial", "Circular Fiducial, 1mm bare copper, "
             "2mm soldermask opening (Level A)", "fiducial", "FID", ["Fiducial"],
             "smd board_only exclude_from_bom", "")
    k.pads = [Pad("", "smd", "circle", 0, 0, 1000000, 1000000, fiducial=True)]
    k.graphics.append(("circle", "Fab", 0, 0, 1000000, 100000))
    return k.finish(-1250000, -1250000, 1250000, 1250000)


def test_point_kind():
    k = Kind("TestPoint_Pad_D1.5mm", "TestPoint", "SMD pad as test Point, diameter 1.5mm",
             "test point SMD pad", "TP", ["TestPoint"], "smd exclude_from_bom", "")
    k.pads = [Pad("1", "smd", "circle", 0, 0, 1500000, 1500000)]
    k.graphics.append(("circle", "SilkS", 0, 0, 950000, SILK))
    return k.finish(-1250000, -1250000, 1250000, 1250000)


def crystal_kind():
    k = Kind("Crystal_SMD_3225-4Pin_3.2x2.5mm", "Crystal", "SMD Crystal SERIES SMD3225/4 "
             "3.2x2.5mm^2 package", "SMD SMT crystal", "Y", ["16MHz", "25MHz", "32.768kHz"],
             "smd", "${KICAD8_3DMODEL_DIR}/Crystal.3dshapes/Crystal_SMD_3225-4Pin_3.2x2.5mm.wrl")
    for n, (x, y) in enumerate(((-1100000, 850000), (1100000, 850000), (1100000, -850000),
                                (-1100000, -850000)), start=1):
        k.pads.append(Pad(str(n), "smd", "rect", x, y, 1400000, 1200000))
    k.outline("Fab", -1600000, -1250000, 1600000, 1250000, FAB)
    k.line("SilkS", -2000000, -1650000, -2000000, 1650000, SILK)
    k.line("SilkS", -2000000, 1650000, 2000000, 1650000, SILK)
    return k.finish(-2100000, -1750000, 2100000, 1750000)


def diode_kind():
    k = Kind("D_SOD-123", "Diode_SMD", "SOD-123", "SOD-123", "D", ["1N4148W", "BAT54", "SS14"],
             "smd", "${KICAD8_3DMODEL_DIR}/Diode_SMD.3dshapes/D_SOD-123.wrl")
    k.pads = [Pad("1", "smd", "roundrect", -1650000, 0, 900000, 1200000, rratio=0.25),
              Pad("2", "smd", "roundrect", 1650000, 0, 900000, 1200000, rratio=0.25)]
    k.outline("Fab", -1400000, -900000, 1400000, 900000, FAB)
    k.line("SilkS", -2360000, -1000000, 1650000, -1000000, SILK)
    k.line("SilkS", -2360000, 1000000, 1650000, 1000000, SILK)
    k.line("SilkS", -2360000, -1000000, -2360000, 1000000, SILK)
    return k.finish(-2350000, -1150000, 2350000, 1150000)


R_VALUES = ["10k", "4.7k", "100R", "1k", "22R", "49.9R", "2.2k", "100k", "0R", "330R"]
C_VALUES = ["100nF", "10nF", "1uF", "4.7uF", "22pF", "10uF", "1nF", "47pF"]


def build_library():
    """The footprint kinds and the weight with which each is drawn."""
    lib = []

    def add(weight, kind):
        lib.append((weight, kind))

    add(14, chip_kind("0402", "1005", "R", 540000, 640000, 1020000, 1000000, 500000, R_VALUES,
                      "Resistor_SMD", "Resistor"))
    add(13, chip_kind("0603", "1608", "R", 800000, 950000, 1650000, 1600000, 800000, R_VALUES,
                      "Resistor_SMD", "Resistor"))
    add(6, chip_kind("0805", "2012", "R", 1025000, 1400000, 1825000, 2000000, 1250000, R_VALUES,
                     "Resistor_SMD", "Resistor"))
    add(13, chip_kind("0402", "1005", "C", 540000, 640000, 1020000, 1000000, 500000, C_VALUES,
                      "Capacitor_SMD", "Capacitor"))
    add(10, chip_kind("0603", "1608", "C", 800000, 950000, 1650000, 1600000, 800000, C_VALUES,
                      "Capacitor_SMD", "Capacitor"))
    add(4, chip_kind("0805", "2012", "C", 1025000, 1400000, 1825000, 2000000, 1250000, C_VALUES,
                     "Capacitor_SMD", "Capacitor"))
    add(2, chip_kind("0603", "1608", "L", 800000, 950000, 1650000, 1600000, 800000,
                     ["1uH", "10uH", "FB-600R"], "Inductor_SMD", "Inductor"))
    add(5, sot23_kind())
    add(3, diode_kind())
    add(4, soic_kind(8))
    add(2.5, soic_kind(14))
    add(2.5, soic_kind(16))
    add(3.5, quad_kind("QFN-32-1EP_5x5mm_P0.5mm_EP3.45x3.45mm", "Package_DFN_QFN",
                     "QFN, 32 Pin (JEDEC MO-220), generated with the footprint generator",
                     32, 500000, 2450000, 875000, 250000, 5000000, 3450000,
                     ["PMIC-BUCK", "USB-PHY", "ETH-PHY"]))
    add(2.5, quad_kind("QFN-48-1EP_7x7mm_P0.5mm_EP5.6x5.6mm", "Package_DFN_QFN",
                     "QFN, 48 Pin (JEDEC MO-220), generated with the footprint generator",
                     48, 500000, 3450000, 875000, 250000, 7000000, 5600000,
                     ["MCU-48", "RF-TRX", "CODEC"]))
    add(2.5, quad_kind("LQFP-64_10x10mm_P0.5mm", "Package_QFP",
                     "LQFP, 64 Pin (JEDEC MS-026), generated with the footprint generator",
                     64, 500000, 5662500, 1475000, 300000, 10000000, 0, ["MCU-64", "FPGA-64"]))
    add(1.5, quad_kind("LQFP-100_14x14mm_P0.5mm", "Package_QFP",
                     "LQFP, 100 Pin (JEDEC MS-026), generated with the footprint generator",
                     100, 500000, 7662500, 1475000, 300000, 14000000, 0, ["MCU-100", "CPLD-100"]))
    add(0.7, bga_kind(16, 1000000, 17000000, ["FPGA-256", "SOC-256"]))
    add(0.7, bga_kind(10, 800000, 9000000, ["DDR-100", "PMIC-100"]))
    add(2, header_kind(4, 1))
    add(1, header_kind(10, 2))
    add(0.8, header_kind(20, 2))
    add(1, dip_kind(8))
    add(0.5, dip_kind(14))
    add(1.5, radial_cap_kind(6300000, 2500000))
    add(0.3, mounting_hole_kind(False))
    add(0.3, mounting_hole_kind(True))
    add(0.4, fiducial_kind())
    add(1, test_point_kind())
    add(1, crystal_kind())
    return lib


LIBRARY = build_library()
KINDS = [k for _, k in LIBRARY]
WEIGHTS = [w for w, _ in LIBRARY]

# Footprint angles in tenths: mostly right angles, some 45-degree ones, some odd.
ANGLES = [0, 900, 1800, -900, 450, -450, 1350, 125, -300, 1372, 773, -1666]
ANGLE_WEIGHTS = [40, 22, 14, 10, 3, 2, 2, 2, 1.5, 1.5, 1, 1]


# ---------------------------------------------------------------------------
# Pad styles: one per distinct (shape, size, hole, copper sides).

def pad_copper(pad, bottom):
    """The JSON layers a pad has copper on."""
    if pad.kind in ("thru_hole", "np_thru_hole"):
        return (1, 2)
    return (2,) if bottom else (1,)


def shape_kind(pad):
    if pad.shape == "circle":
        return 0
    if pad.shape == "oval":
        return 1
    if pad.shape == "roundrect":
        if pad.rratio <= 0:
            return 2
        return 1 if pad.rratio >= 0.5 else 3
    return 2


def style_key(pad, bottom):
    return (pad.fiducial, shape_kind(pad), pad.w, pad.h,
            pad.drill if pad.kind in ("thru_hole", "np_thru_hole") else 0, pad_copper(pad, bottom))


def build_styles():
    styles = {}
    names = {0: "CIRCLE", 1: "OVAL", 2: "RECT", 3: "RRECT"}
    for kind in KINDS:
        for bottom in (False, True):
            for pad in kind.pads:
                key = style_key(pad, bottom)
                if key in styles:
                    continue
                fid, sk, w, h, hole, sides = key
                if fid:
                    name = "P:FIDUCIAL"
                else:
                    name = "P:%s%sX%s%s%s" % (names[sk], mm(w), mm(h),
                                              "D" + mm(hole) if hole else "",
                                              "" if len(sides) == 2 else ("B" if sides == (2,) else "T"))
                styles[key] = (len(styles) + 1, name)
    return styles


STYLES = build_styles()


def pin_number(kind, pad):
    if pad.number.isdigit() and pad.number.isascii() and int(pad.number) <= 2147483647:
        return int(pad.number)
    if pad.number == "A1" and not any(p.number == "1" for p in kind.pads):
        return 1
    return 0


# ---------------------------------------------------------------------------
# Templates: the text of one kind on one side at one angle, with slots for what
# differs between instances. A template is a %-format string and a slot list.

SLOT_UUID, SLOT_REF, SLOT_VALUE, SLOT_AT, SLOT_NET, SLOT_PATH = range(6)


class Builder:
    def __init__(self):
        self.parts = []
        self.slots = []

    def lit(self, text):
        self.parts.append(text.replace("%", "%%"))

    def slot(self, slot, arg=None):
        self.parts.append("%s")
        self.slots.append((slot, arg))

    def uuid(self, indent):
        self.lit("%s(uuid \"" % indent)
        self.slot(SLOT_UUID)
        self.lit("\")\n")

    def done(self):
        return "".join(self.parts), tuple(self.slots)


def side_layer(base, bottom):
    return ("B." if bottom else "F.") + base


def transform(angle_tenths):
    a = math.radians(angle_tenths / 10.0)
    if angle_tenths % 900 == 0:
        return {0: (1, 0), 900: (0, 1), 1800: (-1, 0), 2700: (0, -1)}[angle_tenths % 3600]
    return (math.cos(a), math.sin(a))


def to_board(lx, ly, cs):
    """Offset from the anchor, file axes, of a local point (see the KiCad notes)."""
    c, s = cs
    return (lx * c + ly * s, -lx * s + ly * c)


def arc_extent(sx, sy, mx, my, ex, ey):
    """Extent of an arc through start, mid and end (file axes), as (x1, y1, x2, y2)."""
    ax, ay, bx, by, cx, cy = sx, sy, mx, my, ex, ey
    d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by))
    if abs(d) < 1e-9:
        return (min(sx, ex, mx), min(sy, ey, my), max(sx, ex, mx), max(sy, ey, my))
    a2, b2, c2 = ax * ax + ay * ay, bx * bx + by * by, cx * cx + cy * cy
    ux = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d
    uy = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d
    r = math.hypot(sx - ux, sy - uy)
    t0 = math.atan2(sy - uy, sx - ux)
    tm = math.atan2(my - uy, mx - ux)
    t1 = math.atan2(ey - uy, ex - ux)
    two_pi = 2 * math.pi

    def ccw(a, b):  # angle from a to b going counter-clockwise (growing angle), in [0, 2pi)
        return (b - a) % two_pi

    sweep = ccw(t0, t1)
    forward = ccw(t0, tm) <= sweep  # mid lies on the growing-angle way from start to end
    xs, ys = [sx, ex], [sy, ey]
    for q, (px, py) in enumerate(((ux + r, uy), (ux, uy + r), (ux - r, uy), (ux, uy - r))):
        tq = q * math.pi / 2
        on = ccw(t0, tq) <= sweep if forward else ccw(t1, tq) <= ccw(t1, t0)
        if on:
            xs.append(px)
            ys.append(py)
    return (min(xs), min(ys), max(xs), max(ys))


def json_item_parts(kind, bottom, angle):
    """The JSON items of one kind at one side and angle, relative to the anchor.

    Each entry is (prefix text, x1, y1, x2, y2) with offsets in database units
    (float, y up) to be added to the anchor."""
    cs = transform(angle % 3600)
    out = []
    right = angle % 900 == 0

    def pt(x, y):
        return to_board(x, -y if bottom else y, cs)

    def line(layer, x1, y1, x2, y2, width):
        a = pt(x1, y1)
        b = pt(x2, y2)
        out.append(('{"kind":5,"layer":%d,"width":%d,' % (LAYER_IDS[side_layer(layer, bottom)],
                                                           width // NM_PER_DB),
                    a[0] / NM_PER_DB, -a[1] / NM_PER_DB, b[0] / NM_PER_DB, -b[1] / NM_PER_DB))

    def box(code, layer, xs, ys, width):
        lid = LAYER_IDS[side_layer(layer, bottom)]
        head = ('{"kind":7,"layer":%d,"width":%d,' % (lid, width // NM_PER_DB) if code == 7
                else '{"kind":8,"layer":%d,"subKind":0,' % lid)
        # y flipped to the database frame: the lower-left corner has the smallest y.
        out.append((head, min(xs) / NM_PER_DB, -max(ys) / NM_PER_DB,
                    max(xs) / NM_PER_DB, -min(ys) / NM_PER_DB))

    for g in kind.graphics:
        if g[1] != "SilkS":
            continue  # the KiCad reader serves a footprint's silk-screen drawings only
        if g[0] == "line":
            line(g[1], *g[2:])
        elif g[0] == "rect":
            _, layer, x1, y1, x2, y2, width = g
            if right:
                corners = [pt(x1, y1), pt(x2, y1), pt(x2, y2), pt(x1, y2)]
                box(8, layer, [c[0] for c in corners], [c[1] for c in corners], width)
            else:  # written as four lines at this angle (see the KiCad template)
                for (ax, ay, bx, by) in ((x1, y1, x2, y1), (x2, y1, x2, y2), (x2, y2, x1, y2),
                                         (x1, y2, x1, y1)):
                    line(layer, ax, ay, bx, by, width)
        elif g[0] == "circle":
            _, layer, cx, cy, r, width = g
            c = pt(cx, cy)
            box(7, layer, [c[0] - r, c[0] + r], [c[1] - r, c[1] + r], width)
        elif g[0] == "arc":
            _, layer, sx, sy, mx, my, ex, ey, width = g
            s, m, e = pt(sx, sy), pt(mx, my), pt(ex, ey)
            x1, y1, x2, y2 = arc_extent(s[0], s[1], m[0], m[1], e[0], e[1])
            box(7, layer, [x1, x2], [y1, y2], width)
    return out


def kicad_template(kind, bottom, angle):
    b = Builder()
    fa = norm_fp(angle)
    cs = transform(angle % 3600)
    right = angle % 900 == 0
    t = "\t\t"
    lib_id = "%s:%s" % (kind.lib, kind.name)
    fp_layer = "B.Cu" if bottom else "F.Cu"

    def y(v):
        return -v if bottom else v

    def at_text(x, yv, a=None):
        if a:
            return "(at %s %s %s)" % (mm(x), mm(yv), deg(a))
        return "(at %s %s)" % (mm(x), mm(yv))

    def effects(size, thickness, mirror):
        b.lit("%s(effects\n%s\t(font\n%s\t\t(size %s %s)\n" % (t + "\t", t + "\t", t + "\t",
                                                                mm(size), mm(size)))
        if thickness:
            b.lit("%s\t\t(thickness %s)\n" % (t + "\t", mm(thickness)))
        b.lit("%s\t)\n" % (t + "\t"))
        if mirror:
            b.lit("%s\t(justify mirror)\n" % (t + "\t"))
        b.lit("%s)\n" % (t + "\t"))

    def prop(name, slot_or_text, at, layer, hide, size=1000000, thickness=150000):
        b.lit("%s(property \"%s\" \"" % (t, name))
        if isinstance(slot_or_text, int):
            b.slot(slot_or_text)
        else:
            b.lit(slot_or_text)
        b.lit("\"\n%s\t%s\n" % (t, at_text(at[0], y(at[1]), fa)))
        if name != "Reference" and name != "Value":
            b.lit("%s\t(unlocked yes)\n" % t)
        b.lit("%s\t(layer \"%s\")\n" % (t, layer))
        if hide:
            b.lit("%s\t(hide yes)\n" % t)
        b.uuid(t + "\t")
        effects(size, thickness, bottom)
        b.lit("%s)\n" % t)

    b.lit("\t(footprint \"%s\"\n\t\t(layer \"%s\")\n" % (lib_id, fp_layer))
    b.uuid(t)
    b.slot(SLOT_AT)
    b.lit("\t\t(descr \"%s\")\n\t\t(tags \"%s\")\n" % (kind.descr, kind.tags))
    prop("Reference", SLOT_REF, kind.ref_at, side_layer("SilkS", bottom), False)
    prop("Value", SLOT_VALUE, kind.value_at, side_layer("Fab", bottom), False)
    prop("Footprint", lib_id, (0, 0), side_layer("Fab", bottom), True, 1270000, 0)
    prop("Datasheet", "", (0, 0), side_layer("Fab", bottom), True, 1270000, 0)
    prop("Description", kind.descr.split(",")[0], (0, 0), side_layer("Fab", bottom), True,
         1270000, 0)
    b.lit("\t\t(path \"/")
    b.slot(SLOT_PATH)
    b.lit("\")\n\t\t(sheetname \"Root\")\n\t\t(sheetfile \"benchmark.kicad_sch\")\n")
    b.lit("\t\t(attr %s)\n" % kind.attr)

    def stroke(width):
        b.lit("%s\t(stroke\n%s\t\t(width %s)\n%s\t\t(type solid)\n%s\t)\n" % (t, t, mm(width), t, t))

    def fp_line(layer, x1, y1, x2, y2, width):
        b.lit("%s(fp_line\n%s\t(start %s %s)\n%s\t(end %s %s)\n" %
              (t, t, mm(x1), mm(y(y1)), t, mm(x2), mm(y(y2))))
        stroke(width)
        b.lit("%s\t(layer \"%s\")\n" % (t, side_layer(layer, bottom)))
        b.uuid(t + "\t")
        b.lit("%s)\n" % t)

    for g in kind.graphics:
        if g[0] == "line":
            fp_line(*g[1:])
        elif g[0] == "rect":
            _, layer, x1, y1, x2, y2, width = g
            if right:
                b.lit("%s(fp_rect\n%s\t(start %s %s)\n%s\t(end %s %s)\n" %
                      (t, t, mm(x1), mm(y(y1)), t, mm(x2), mm(y(y2))))
                stroke(width)
                b.lit("%s\t(fill no)\n%s\t(layer \"%s\")\n" % (t, t, side_layer(layer, bottom)))
                b.uuid(t + "\t")
                b.lit("%s)\n" % t)
            else:
                for (ax, ay, bx, by) in ((x1, y1, x2, y1), (x2, y1, x2, y2), (x2, y2, x1, y2),
                                         (x1, y2, x1, y1)):
                    fp_line(layer, ax, ay, bx, by, width)
        elif g[0] == "circle":
            _, layer, cx, cy, r, width = g
            b.lit("%s(fp_circle\n%s\t(center %s %s)\n%s\t(end %s %s)\n" %
                  (t, t, mm(cx), mm(y(cy)), t, mm(cx + r), mm(y(cy))))
            stroke(width)
            b.lit("%s\t(fill no)\n%s\t(layer \"%s\")\n" % (t, t, side_layer(layer, bottom)))
            b.uuid(t + "\t")
            b.lit("%s)\n" % t)
        elif g[0] == "arc":
            _, layer, sx, sy, mx, my, ex, ey, width = g
            b.lit("%s(fp_arc\n%s\t(start %s %s)\n%s\t(mid %s %s)\n%s\t(end %s %s)\n" %
                  (t, t, mm(sx), mm(y(sy)), t, mm(mx), mm(y(my)), t, mm(ex), mm(y(ey))))
            stroke(width)
            b.lit("%s\t(layer \"%s\")\n" % (t, side_layer(layer, bottom)))
            b.uuid(t + "\t")
            b.lit("%s)\n" % t)

    # The fab layer's "${REFERENCE}" text.
    b.lit("%s(fp_text user \"${REFERENCE}\"\n%s\t%s\n%s\t(layer \"%s\")\n" %
          (t, t, at_text(0, 0, fa), t, side_layer("Fab", bottom)))
    b.uuid(t + "\t")
    effects(kind.fab_text_size, kind.fab_text_size * 15 // 100 // 1000 * 1000, bottom)
    b.lit("%s)\n" % t)

    for index, pad in enumerate(kind.pads):
        local = -pad.angle if bottom else pad.angle
        a = norm_pad(angle + local)
        b.lit("%s(pad \"%s\" %s %s\n%s\t%s\n%s\t(size %s %s)\n" %
              (t, pad.number, pad.kind, pad.shape, t, at_text(pad.x, y(pad.y), a), t,
               mm(pad.w), mm(pad.h)))
        if pad.kind in ("thru_hole", "np_thru_hole"):
            b.lit("%s\t(drill %s)\n" % (t, mm(pad.drill)))
        if pad.fiducial:
            b.lit("%s\t(property pad_prop_fiducial_glob)\n" % t)
        if pad.kind == "smd":
            if pad.fiducial:
                layers = '"%s.Cu" "%s.Mask"' % (("B", "B") if bottom else ("F", "F"))
            else:
                s = "B" if bottom else "F"
                layers = '"%s.Cu" "%s.Paste" "%s.Mask"' % (s, s, s)
        else:
            layers = '"*.Cu" "*.Mask"'
        b.lit("%s\t(layers %s)\n" % (t, layers))
        if pad.kind == "thru_hole":
            b.lit("%s\t(remove_unused_layers no)\n" % t)
        if pad.shape == "roundrect":
            b.lit("%s\t(roundrect_rratio %g)\n" % (t, pad.rratio))
        if pad.kind != "np_thru_hole" and not pad.fiducial:
            b.lit("%s\t(net " % t)
            b.slot(SLOT_NET, index)
            b.lit(")\n")
            if pad.function:
                b.lit("%s\t(pinfunction \"%s\")\n" % (t, pad.function))
            b.lit("%s\t(pintype \"passive\")\n" % t)
        b.uuid(t + "\t")
        b.lit("%s)\n" % t)

    if kind.model:
        b.lit("%s(model \"%s\"\n%s\t(offset\n%s\t\t(xyz 0 0 0)\n%s\t)\n%s\t(scale\n%s\t\t(xyz 1 1 1)\n"
              "%s\t)\n%s\t(rotate\n%s\t\t(xyz 0 0 0)\n%s\t)\n%s)\n" %
              ((t, kind.model) + (t,) * 10))
    b.lit("\t)\n")
    return b.done()


class Renderer:
    """Turns placed footprints into KiCad and JSON text; caches templates per process."""

    def __init__(self, seed, net_names):
        self.seed = seed
        self.net_names = net_names
        self.kicad_cache = {}
        self.json_cache = {}

    def net_text(self, index, pad_index):
        n = 1 + splitmix((self.seed << 44) ^ (index << 12) ^ pad_index) % len(self.net_names)
        return '%d "%s"' % (n, self.net_names[n - 1])

    def kicad(self, fp):
        index, kind_id, bottom, angle, ax, ay, ref, value = fp
        key = (kind_id, bottom, angle)
        tmpl = self.kicad_cache.get(key)
        if tmpl is None:
            tmpl = self.kicad_cache[key] = kicad_template(KINDS[kind_id], bottom, angle)
        fmt, slots = tmpl
        values = []
        uuid_slot = 0
        fa = norm_fp(angle)
        for slot, arg in slots:
            if slot == SLOT_UUID:
                values.append(uuid_text(self.seed, index, uuid_slot))
                uuid_slot += 1
            elif slot == SLOT_NET:
                values.append(self.net_text(index, arg))
            elif slot == SLOT_REF:
                values.append(ref)
            elif slot == SLOT_VALUE:
                values.append(value)
            elif slot == SLOT_AT:
                values.append("\t\t(at %s %s %s)\n" % (mm(ax), mm(ay), deg(fa)) if fa else
                              "\t\t(at %s %s)\n" % (mm(ax), mm(ay)))
            elif slot == SLOT_PATH:
                values.append(uuid_text(self.seed, index, 0xFFFF))
        return fmt % tuple(values)

    def json_parts(self, kind_id, bottom, angle):
        key = (kind_id, bottom, angle)
        parts = self.json_cache.get(key)
        if parts is None:
            kind = KINDS[kind_id]
            cs = transform(angle % 3600)
            pads = []
            for pad in kind.pads:
                local = -pad.angle if bottom else pad.angle
                dx, dy = to_board(pad.x, -pad.y if bottom else pad.y, cs)
                style = STYLES[style_key(pad, bottom)][0]
                pads.append((style, dx / NM_PER_DB, -dy / NM_PER_DB,
                             norm_pad(angle + local), pin_number(kind, pad)))
            parts = self.json_cache[key] = (json_item_parts(kind, bottom, angle), pads)
        return parts

    def json(self, fp):
        index, kind_id, bottom, angle, ax, ay, ref, value = fp
        kind = KINDS[kind_id]
        items, pads = self.json_parts(kind_id, bottom, angle)
        x0, y0 = ax / NM_PER_DB, -ay / NM_PER_DB
        item_text = ",".join(
            '%s"x1":%d,"y1":%d,"x2":%d,"y2":%d}' % (head, round(x0 + x1), round(y0 + y1),
                                                    round(x0 + x2), round(y0 + y2))
            for head, x1, y1, x2, y2 in items)
        pad_text = ",".join(
            '{"padStyle":%d,"location":[%d,%d],"rotation":%d,"pinNumber":%d}' %
            (style, round(x0 + dx), round(y0 + dy), rot, pin)
            for style, dx, dy, rot, pin in pads)
        return ('{"refDes":%s,"type":%s,"pattern":%s,"location":[%d,%d],"rotation":%d,'
                '"flipped":%d,\n  "items":[%s],\n  "pads":[%s]}' %
                (json.dumps(ref), json.dumps(value), json.dumps(kind.name), ax // NM_PER_DB,
                 -ay // NM_PER_DB, angle % 3600, 1 if bottom else 0, item_text, pad_text))


_worker = None


def _init_worker(seed, net_names):
    global _worker
    _worker = Renderer(seed, net_names)


def _render_chunk(args):
    chunk, formats = args
    kicad = "".join(_worker.kicad(fp) for fp in chunk) if "kicad" in formats else ""
    js = ",\n".join(_worker.json(fp) for fp in chunk) if "json" in formats else ""
    tracks = []
    if "kicad" in formats:
        for fp in chunk:
            index, _, bottom, _, ax, ay = fp[:6]
            layer = "B.Cu" if bottom else "F.Cu"
            h = splitmix(index ^ (_worker.seed << 32))
            for k in range(1):
                x1 = ax + ((h >> (8 * k)) & 0xFF) * 10000 - 1280000
                y1 = ay + ((h >> (8 * k + 16)) & 0xFF) * 10000 - 1280000
                tracks.append(
                    "\t(segment\n\t\t(start %s %s)\n\t\t(end %s %s)\n\t\t(width 0.25)\n"
                    "\t\t(layer \"%s\")\n\t\t(net %d)\n\t\t(uuid \"%s\")\n\t)\n" %
                    (mm(x1), mm(y1), mm(x1 + 1500000), mm(y1), layer,
                     1 + h % len(_worker.net_names), uuid_text(_worker.seed, index, 0xFFF0 + k)))
            if index % 4 == 0:
                tracks.append(
                    "\t(via\n\t\t(at %s %s)\n\t\t(size 0.6)\n\t\t(drill 0.3)\n"
                    "\t\t(layers \"F.Cu\" \"B.Cu\")\n\t\t(net %d)\n\t\t(uuid \"%s\")\n\t)\n" %
                    (mm(ax + 2000000), mm(ay), 1 + (h >> 7) % len(_worker.net_names),
                     uuid_text(_worker.seed, index, 0xFFF8)))
    return kicad, js, "".join(tracks)


# ---------------------------------------------------------------------------
# Placement

def courtyard_box(kind, bottom, angle):
    x1, y1, x2, y2 = kind.courtyard
    if bottom:
        y1, y2 = -y2, -y1
    cs = transform(angle % 3600)
    pts = [to_board(x, y, cs) for x, y in ((x1, y1), (x2, y1), (x2, y2), (x1, y2))]
    return (math.floor(min(p[0] for p in pts)), math.floor(min(p[1] for p in pts)),
            math.ceil(max(p[0] for p in pts)), math.ceil(max(p[1] for p in pts)))


def plan_board(count, seed):
    """Chooses every footprint and places it; returns the footprints and the board."""
    rng = random.Random(seed * 7919 + count)
    choices = rng.choices(range(len(KINDS)), weights=WEIGHTS, k=count)
    angles = rng.choices(ANGLES, weights=ANGLE_WEIGHTS, k=count)
    gap = 400000
    placed = []
    per_side_area = [0.0, 0.0]
    sides = []
    for kind_id in choices:
        kind = KINDS[kind_id]
        through = kind.attr == "through_hole" or any(p.kind != "smd" for p in kind.pads)
        big = len(kind.pads) > 40
        p_bottom = 0.1 if through else (0.15 if big else 0.4)
        bottom = rng.random() < p_bottom
        sides.append(bottom)
    boxes = []
    for i in range(count):
        box = courtyard_box(KINDS[choices[i]], sides[i], angles[i])
        boxes.append(box)
        per_side_area[sides[i]] += (box[2] - box[0] + gap) * (box[3] - box[1] + gap)
    width = int(math.sqrt(max(per_side_area) * 1.08)) + 20000000
    width = width // 1000000 * 1000000
    left = -(width // 2) // 1000000 * 1000000
    top = left
    cursor = [[left, top, 0], [left, top, 0]]  # x, row top, row height per side
    bottom_most = top
    # Shelves are filled tallest first so that little area is wasted; the file
    # order stays the order in which the footprints were drawn.
    order = sorted(range(count), key=lambda i: (boxes[i][1] - boxes[i][3], i))
    positions = [None] * count
    for i in order:
        x1, y1, x2, y2 = boxes[i]
        w, h = x2 - x1 + gap, y2 - y1 + gap
        cur = cursor[sides[i]]
        if cur[0] + w > left + width and cur[0] > left:
            cur[0] = left
            cur[1] += cur[2]
            cur[2] = 0
        ax = cur[0] + gap // 2 - x1
        ay = cur[1] + gap // 2 - y1
        ax -= ax % 10000
        ay -= ay % 10000
        positions[i] = (ax, ay)
        cur[0] += w + 10000
        cur[2] = max(cur[2], h + 10000)
        bottom_most = max(bottom_most, cur[1] + cur[2])
    # Unique designators per prefix, numbered in an order unrelated to the file order.
    by_prefix = {}
    for i, kind_id in enumerate(choices):
        by_prefix.setdefault(KINDS[kind_id].prefix, []).append(i)
    refs = [None] * count
    for prefix in sorted(by_prefix):
        indices = by_prefix[prefix]
        numbers = list(range(1, len(indices) + 1))
        rng.shuffle(numbers)
        for i, n in zip(indices, numbers):
            refs[i] = "%s%d" % (prefix, n)
    footprints = []
    for i in range(count):
        kind = KINDS[choices[i]]
        value = kind.values[(i * 2654435761 >> 7) % len(kind.values)]
        footprints.append((i, choices[i], sides[i], angles[i], positions[i][0], positions[i][1],
                           refs[i], value))
    margin = 5000000
    board = (left - margin, top - margin, left + width + margin,
             (bottom_most + margin) // 1000000 * 1000000 + 1000000)
    return footprints, board


def net_names_for(pads, seed):
    count = max(64, pads // 3)
    rng = random.Random(seed ^ 0x5EED)
    fixed = ["GND", "+3V3", "+5V", "+1V8", "+1V2", "VBUS", "+12V", "AGND"]
    names = fixed[:]
    buses = ["DDR_DQ", "DDR_A", "PCIE_TX", "PCIE_RX", "GPIO", "ADC_IN", "SPI_MOSI", "I2C_SDA",
             "LED", "ETH_RX", "ETH_TX", "USB_D"]
    while len(names) < count:
        n = len(names)
        kind = rng.random()
        if kind < 0.5:
            names.append("Net-(U%d-Pad%d)" % (n % 997 + 1, n % 97 + 1))
        else:
            names.append("/sheet%d/%s%d" % (n % 37, buses[n % len(buses)], n))
    return names


# ---------------------------------------------------------------------------
# Whole files

def board_outline(board):
    """A rounded rectangle: four lines and four 90-degree arcs, in board coordinates (nm)."""
    x1, y1, x2, y2 = board
    r = 3000000
    lines = [(x1 + r, y1, x2 - r, y1), (x2, y1 + r, x2, y2 - r), (x2 - r, y2, x1 + r, y2),
             (x1, y2 - r, x1, y1 + r)]
    d = int(round(r * (1 - math.sqrt(0.5))))
    arcs = [  # start, mid, end
        (x2 - r, y1, x2 - d, y1 + d, x2, y1 + r),
        (x2, y2 - r, x2 - d, y2 - d, x2 - r, y2),
        (x1 + r, y2, x1 + d, y2 - d, x1, y2 - r),
        (x1, y1 + r, x1 + d, y1 + d, x1 + r, y1),
    ]
    return lines, arcs


def write_board(path_kicad, path_json, count, seed, jobs, formats):
    footprints, board = plan_board(count, seed)
    pads = sum(len(KINDS[fp[1]].pads) for fp in footprints)
    net_names = net_names_for(pads, seed)
    lines, arcs = board_outline(board)
    origin = (board[0], board[3])  # lower-left corner (KiCad y grows downward)

    kf = open(path_kicad + ".partial", "w", encoding="utf-8", newline="\n") if "kicad" in formats else None
    jf = open(path_json + ".partial", "w", encoding="utf-8", newline="\n") if "json" in formats else None
    if kf:
        kf.write('(kicad_pcb\n\t(version 20240108)\n\t(generator "pcbnew")\n'
                 '\t(generator_version "8.0")\n\t(general\n\t\t(thickness 1.6)\n'
                 '\t\t(legacy_teardrops no)\n\t)\n\t(paper "A0")\n'
                 '\t(title_block\n\t\t(title "Synthetic benchmark board, %d footprints")\n'
                 '\t\t(rev "%d")\n\t\t(company "Tavrel")\n\t)\n' % (count, GENERATOR_VERSION))
        kf.write(KICAD_LAYERS)
        kf.write('\t(setup\n\t\t(pad_to_mask_clearance 0)\n'
                 '\t\t(allow_soldermask_bridges_in_footprints no)\n'
                 '\t\t(aux_axis_origin %s %s)\n\t\t(grid_origin %s %s)\n' %
                 (mm(origin[0]), mm(origin[1]), mm(origin[0]), mm(origin[1])))
        kf.write(PLOT_PARAMS)
        kf.write('\t)\n\t(net 0 "")\n')
        kf.write("".join('\t(net %d "%s")\n' % (n + 1, name) for n, name in enumerate(net_names)))
    if jf:
        layer_text = ",".join('{"id":%d,"name":"%s"}' % lt for lt in JSON_LAYERS)
        free = []
        for x1, y1, x2, y2 in lines:
            free.append('{"kind":5,"layer":3,"width":5000,"x1":%d,"y1":%d,"x2":%d,"y2":%d}' %
                        (x1 // NM_PER_DB, -y1 // NM_PER_DB, x2 // NM_PER_DB, -y2 // NM_PER_DB))
        for a in arcs:
            x1, y1, x2, y2 = arc_extent(*a)
            free.append('{"kind":7,"layer":3,"width":5000,"x1":%d,"y1":%d,"x2":%d,"y2":%d}' %
                        (round(x1 / NM_PER_DB), round(-y2 / NM_PER_DB), round(x2 / NM_PER_DB),
                         round(-y1 / NM_PER_DB)))
        styles = sorted(STYLES.items(), key=lambda kv: kv[1][0])
        style_text = []
        for (fid, sk, w, h, hole, sides), (sid, name) in styles:
            shapes = ",".join('{"layer":%d,"shapeKind":%d,"holeSize":%d,"width":%d,"height":%d}' %
                              (layer, sk, hole // NM_PER_DB, w // NM_PER_DB, h // NM_PER_DB)
                              for layer in sides)
            style_text.append('{"id":%d,"name":"%s","shapes":[%s]}' % (sid, name, shapes))
        jf.write('{"format":"tavrel-design","version":1,\n"origin":[%d,%d],\n"layers":[%s],\n'
                 '"items":[\n%s],\n"padStyles":[\n%s],\n"components":[\n' %
                 (origin[0] // NM_PER_DB, -origin[1] // NM_PER_DB, layer_text, ",\n".join(free),
                  ",\n".join(style_text)))

    chunk_size = 500
    chunks = [(footprints[i:i + chunk_size], formats) for i in range(0, count, chunk_size)]
    tracks = []
    first = True
    with multiprocessing.Pool(jobs, initializer=_init_worker, initargs=(seed, net_names)) as pool:
        for kicad, js, tr in pool.imap(_render_chunk, chunks):
            if kf:
                kf.write(kicad)
                tracks.append(tr)
            if jf and js:
                if not first:
                    jf.write(",\n")
                jf.write(js)
                first = False
    if kf:
        serial = 0
        for x1, y1, x2, y2 in lines:
            kf.write('\t(gr_line\n\t\t(start %s %s)\n\t\t(end %s %s)\n\t\t(stroke\n'
                     '\t\t\t(width 0.05)\n\t\t\t(type default)\n\t\t)\n\t\t(layer "Edge.Cuts")\n'
                     '\t\t(uuid "%s")\n\t)\n' % (mm(x1), mm(y1), mm(x2), mm(y2),
                                                 uuid_text(seed, count + 1, serial)))
            serial += 1
        for sx, sy, mx, my, ex, ey in arcs:
            kf.write('\t(gr_arc\n\t\t(start %s %s)\n\t\t(mid %s %s)\n\t\t(end %s %s)\n'
                     '\t\t(stroke\n\t\t\t(width 0.05)\n\t\t\t(type default)\n\t\t)\n'
                     '\t\t(layer "Edge.Cuts")\n\t\t(uuid "%s")\n\t)\n' %
                     (mm(sx), mm(sy), mm(mx), mm(my), mm(ex), mm(ey),
                      uuid_text(seed, count + 1, serial)))
            serial += 1
        kf.write('\t(gr_text "Tavrel benchmark board"\n\t\t(at %s %s 0)\n\t\t(layer "F.SilkS")\n'
                 '\t\t(uuid "%s")\n\t\t(effects\n\t\t\t(font\n\t\t\t\t(size 1.5 1.5)\n'
                 '\t\t\t\t(thickness 0.3)\n\t\t\t)\n\t\t)\n\t)\n' %
                 (mm(board[0] + 20000000), mm(board[1] + 2000000), uuid_text(seed, count + 2, 0)))
        for tr in tracks:
            kf.write(tr)
        kf.write(")\n")
        kf.close()
        os.replace(path_kicad + ".partial", path_kicad)
    if jf:
        jf.write("\n]}\n")
        jf.close()
        os.replace(path_json + ".partial", path_json)
    return pads


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "bench", "boards")))
    parser.add_argument("--sizes", default=",".join(str(s) for s in DEFAULT_SIZES),
                        help="footprint counts, comma-separated")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--formats", default="kicad,json")
    parser.add_argument("--force", action="store_true", help="rewrite boards that exist")
    args = parser.parse_args()
    formats = set(f.strip() for f in args.formats.split(",") if f.strip())
    if not formats <= {"kicad", "json"}:
        parser.error("--formats takes kicad and/or json")
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    os.makedirs(args.out, exist_ok=True)
    manifest_path = os.path.join(args.out, MANIFEST)
    try:
        with open(manifest_path, encoding="utf-8") as f:
            manifest = json.load(f)
    except (OSError, ValueError):
        manifest = {}

    for count in sizes:
        stem = os.path.join(args.out, "board-%d" % count)
        paths = {"kicad": stem + ".kicad_pcb", "json": stem + ".json"}
        todo = set()
        for fmt in formats:
            entry = manifest.get(os.path.basename(paths[fmt]))
            fresh = (entry and entry.get("generator") == GENERATOR_VERSION
                     and entry.get("seed") == args.seed and entry.get("footprints") == count
                     and os.path.exists(paths[fmt])
                     and os.path.getsize(paths[fmt]) == entry.get("bytes"))
            if args.force or not fresh:
                todo.add(fmt)
        if not todo:
            print("make_boards: reusing %s (%d footprints)" % (stem, count))
            continue
        started = time.monotonic()
        pads = write_board(paths["kicad"], paths["json"], count, args.seed, args.jobs, todo)
        for fmt in todo:
            manifest[os.path.basename(paths[fmt])] = {
                "generator": GENERATOR_VERSION, "seed": args.seed, "footprints": count,
                "pads": pads, "bytes": os.path.getsize(paths[fmt]), "format": fmt}
        with open(manifest_path + ".partial", "w", encoding="utf-8") as f:
            json.dump(manifest, f, indent=1, sort_keys=True)
        os.replace(manifest_path + ".partial", manifest_path)
        sizes_text = ", ".join("%s %.1f MB" % (fmt, os.path.getsize(paths[fmt]) / 1e6)
                               for fmt in sorted(todo))
        print("make_boards: wrote %s: %d footprints, %d pads, %s (%.1f s)" %
              (stem, count, pads, sizes_text, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
