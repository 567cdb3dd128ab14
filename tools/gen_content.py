#!/usr/bin/env python3
"""Writes the repetitive content of TwinRun: the 51 road pieces of the road table, the trampoline
pieces, the three reward-target pieces, the multiplier materials x1..x10, and the arch rings' meshes
and glow texture.

Run from anywhere:  python3 tools/gen_content.py
Edit the tables below, never the files it writes (each output folder has a README saying so).
docs/CONTENT.md explains the names, child orders and layers these pieces follow.
"""

import json
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "assets")

# ---- Road pieces ---------------------------------------------------------------------------------
# Entry i names pBG_Pannels[i]; the builder compares level-text heads with these texts.
ROAD_TABLE = [
    "1", "1,0.5", "1,1.5", "1-2", "1-2,0.5", "1-2,1.5", "1-3", "1-3,0.5", "1-3,1.5", "1-4", "1-4,0.5",
    "1-4,1.5", "2", "2,0.5", "2,1.5", "2-1", "2-1,0.5", "2-1,1.5", "2-3", "2-3,0.5", "2-3,1.5", "3",
    "3,0.5", "3,1.5", "3-1", "3-1,0.5", "3-1,1.5", "3-2", "3-2,0.5", "3-2,1.5", "3-3", "3-3,0.5",
    "3-3,1.5", "4", "4,0.5", "4,1.5", "4-1", "4-1,0.5", "4-1,1.5", "4-4", "4-4,0.5", "4-4,1.5", "5",
    "b1", "reward_field", "6", "7", "8", "b0.5", "b1.5", "Reward_AirTargets",
]

# A piece's length is PanelSpacing (10) x the z scale of its road child.
BASE_LENGTH = 2.0                 # z scale of a plain piece: 20 units
LENGTH_SUFFIX = {",0.5": 0.5, ",1.5": 1.5}

# Ground layouts across the pair's range, as the x > 0 half of each strip (inner, outer); the other
# half mirrors it, since the ground check looks under character 1 only. The characters rest at
# x = +-7 and swing through the centre while a finger is down (about +-5).
LAYOUTS = {
    1: [(0.0, 9.5)],                  # full width
    2: [(4.5, 10.0)],                 # two side lanes: let go to stay on them
    3: [(0.0, 5.75)],                 # centre lane: hold to stay on it
    4: [(5.5, 8.5)],                  # narrow side lanes
    5: [(0.0, 11.0)],                 # wide
    6: [(0.0, 2.5), (5.5, 9.5)],      # three lanes
    7: [(1.25, 9.5)],                 # split by a narrow centre gap
    8: [(0.0, 9.5)],                  # broken road: full width with short gaps along z
}
BLEND_SLICES = 5                      # steps of an "a-b" piece from layout a to layout b
BROKEN_BLOCK, BROKEN_GAP = 3.0, 1.0   # layout 8, world units along z
GROUND_THICKNESS = 1.0
EDGE_WIDTH, EDGE_HEIGHT = 0.35, 0.12

# Bridges: a plank deck over the void with rails.
BRIDGE_HALF_WIDTH = 8.75
PLANK_PITCH = 2.0                     # world units from plank to plank


def mesh(mesh_name, material, collider=False):
    comps = [{"type": "MeshRenderer", "mesh": mesh_name, "materials": [material]}]
    if collider:
        comps.append({"type": "BoxCollider"})
    return comps


def box(name, x0, x1, z0, z1, material, collider=True, y_top=0.0, thickness=GROUND_THICKNESS):
    """A box between x0..x1 and local z0..z1 (road-child space, 0..10), top at y_top."""
    return {
        "name": name,
        "position": [r((x0 + x1) / 2), r(y_top - thickness / 2), r((z0 + z1) / 2)],
        "scale": [r(x1 - x0), r(thickness), r(z1 - z0)],
        "components": mesh("cube", material, collider),
    }


def r(v):
    v = round(v, 4)
    return int(v) if v == int(v) else v


def strips(layout):
    """Full x intervals of a layout: one centred strip when the inner edge is 0, else a mirrored pair."""
    out = []
    for inner, outer in layout:
        if inner <= 0:
            out.append((-outer, outer))
        else:
            out.extend([(-outer, -inner), (inner, outer)])
    return out


def lane_boxes(layout, z0, z1, tag):
    objs = []
    for i, (x0, x1) in enumerate(strips(layout)):
        objs.append(box(f"ground{tag}{i}", x0, x1, z0, z1, "road"))
        # Bright curbs along the edges of each strip make the ground's shape easy to read.
        for j, (ex, cx) in enumerate(((x0, x0 + EDGE_WIDTH / 2), (x1, x1 - EDGE_WIDTH / 2))):
            if abs(ex) < 1e-6:
                continue
            objs.append({
                "name": f"curb{tag}{i}{j}",
                "position": [r(cx), r(EDGE_HEIGHT / 2), r((z0 + z1) / 2)],
                "scale": [EDGE_WIDTH, EDGE_HEIGHT, r(z1 - z0)],
                "components": mesh("cube", "road_edge"),
            })
    return objs


def blend(a, b, t):
    (ai, ao), (bi, bo) = LAYOUTS[a][0], LAYOUTS[b][0]
    return [(ai + (bi - ai) * t, ao + (bo - ao) * t)]


def road_children(kind, length):
    """Children of the road child, in its local space (z 0..10, scaled by the length)."""
    if kind.startswith("b"):
        n = max(1, round(10 * length / PLANK_PITCH))
        step = 10.0 / n
        objs = [{"name": "deck", "position": [0, -0.5, 5], "scale": [2 * BRIDGE_HALF_WIDTH, 1, 10],
                 "components": [{"type": "BoxCollider"}]}]
        for i in range(n):
            objs.append(box(f"plank{i}", -BRIDGE_HALF_WIDTH, BRIDGE_HALF_WIDTH, i * step + 0.1 * step,
                            (i + 1) * step - 0.1 * step, "bridge_wood", collider=False, thickness=0.4))
        for side in (-1, 1):
            x = side * (BRIDGE_HALF_WIDTH + 0.3)
            objs.append({"name": f"rail{'lr'[side > 0]}", "position": [r(x), 1.0, 5], "scale": [0.3, 0.3, 10],
                         "components": mesh("cube", "bridge_rail")})
        return objs
    if "-" in kind:
        a, b = (int(p) for p in kind.split("-"))
        objs = []
        for k in range(BLEND_SLICES):
            t = k / (BLEND_SLICES - 1)
            z0, z1 = 10.0 * k / BLEND_SLICES, 10.0 * (k + 1) / BLEND_SLICES
            objs += lane_boxes(blend(a, b, t), z0, z1, f"_{k}_")
        return objs
    layout = int(kind)
    if layout == 8:
        objs, world, z, k = [], 10.0 * length, 0.0, 0
        while z < world - 1e-6:
            z1 = min(world, z + BROKEN_BLOCK)
            objs += lane_boxes(LAYOUTS[8], z / length, z1 / length, f"_{k}_")
            z, k = z1 + BROKEN_GAP, k + 1
        return objs
    return lane_boxes(LAYOUTS[layout], 0, 10, "")


def road_piece(entry):
    """Piece i of the road table: a root with its same-named road child, whose z scale is the length."""
    kind, length = entry, BASE_LENGTH
    for suffix, factor in LENGTH_SUFFIX.items():
        if entry.endswith(suffix):
            kind, length = entry[: -len(suffix)], BASE_LENGTH * factor
    if kind.startswith("b"):
        length = BASE_LENGTH * float(kind[1:])
        kind = "b"
    if entry == "reward_field":
        kind, length = "5", BASE_LENGTH
    if entry == "Reward_AirTargets":
        kind, length = "1", BASE_LENGTH
    return {"name": entry, "children": [{"name": entry, "scale": [1, 1, r(length)], "children": road_children(kind, length)}]}


# ---- Trampolines ---------------------------------------------------------------------------------
# A trampoline piece is laid like a road piece: a floor (its same-named road child) under rows of
# pads across the road. A pad launches a short hop that lands TRAMP_SPACING further on, on the next
# row, so the rows stand that far apart. Every "tramp..." head also holds an "r", so the builder lays
# pBG_Pannels[its index in pTrampolines] for it: the coin trampoline sits at index 51 of both lists.
TRAMP_SPACING = 6.0                   # GameManager.TrampolinesSpacing
TRAMP_FIRST_ROW = 3.0                 # world units from the piece's start to the first row
PAD_XS = [-9, -6, -3, 0, 3, 6, 9]
PAD_SIZE, PAD_HEIGHT = 2.7, 0.35
# A break pushes the halves away from a point 1 above the pad's origin, so the origin sits PAD_DROP
# below the visible pad: the halves then fly up and out instead of into the floor.
PAD_DROP = 2.5
PAD_TRIGGER = 3.3                     # Spring_Jump.DistThresh from the dropped origin: about 2 across
HOP_PEAK = 3.0                        # JumpHeight 7 + Trampolines_JumpHeight -4
TRAMPOLINES = [
    # template name, length factor, rows, coin marks
    ("t1", 2.0, 3, False),
    ("t2", 1.5, 2, False),
    ("t3", 3.0, 4, False),
    ("tramp_oin_spawn", 2.0, 3, True),   # the head "tramp_coin_spawn" loses its c's
]


def pad(row, i, x, piece_name):
    base = f"./rows/row{row}/trampoline{i}/Visual"
    halves = []
    for side in (-1, 1):
        # Layer 2: the landing and ground rays pass the flying halves.
        halves.append({
            "name": f"half{'lr'[side > 0]}", "layer": 2,
            "position": [r(side * PAD_SIZE / 4), r(PAD_HEIGHT / 2), 0],
            "scale": [r(PAD_SIZE / 2 - 0.05), PAD_HEIGHT, PAD_SIZE],
            "components": mesh("cube", "tramp_pad" if (row + i) % 2 == 0 else "tramp_pad_b", collider=True),
        })
    dust = {"name": "dust", "active": False, "position": [0, r(PAD_DROP + 0.3), 0],
            "components": [{"type": "ParticleSystem", "burst": 24, "rate": 0, "lifetime": 0.6, "speed": 4,
                            "size": 0.35, "gravity": 0.5, "spread": 70, "startColor": [1, 0.85, 0.95, 1]}]}
    return {
        "name": f"trampoline{i}",
        "position": [x, -PAD_DROP, 0],
        "components": [
            {"type": "Spring_Jump", "DistThresh": PAD_TRIGGER,
             "breaks": [f"{base}/halfl", f"{base}/halfr"]},
            {"type": "Animator", "controller": "animators/trampoline.json"},
            {"type": "BoxCollider", "center": [0, r(PAD_DROP + PAD_HEIGHT / 2), 0],
             "size": [PAD_SIZE, PAD_HEIGHT, PAD_SIZE]},
        ],
        # The "wave" squashes Visual, which holds the two halves a break throws apart.
        "children": [dust, {"name": "Visual", "position": [0, PAD_DROP, 0], "children": halves}],
    }


def trampoline(name, length, rows, coins):
    world = 10.0 * length
    # The landing ray starts inside a pad (its top is above the characters' origin), passes out of
    # it and meets the floor: the floor's name marks it as a trampoline, so a landing leaves no splash.
    floor = {"name": name, "scale": [1, 1, r(length)], "children": [
        box("trampoline_floor", -9.5, 9.5, 0, 10, "tramp_floor"),
        {"name": "curbl", "position": [-9.675, 0.06, 5], "scale": [0.35, 0.12, 10], "components": mesh("cube", "road_edge")},
        {"name": "curbr", "position": [9.675, 0.06, 5], "scale": [0.35, 0.12, 10], "components": mesh("cube", "road_edge")},
    ]}
    row_objs = []
    for k in range(rows):
        z = TRAMP_FIRST_ROW + TRAMP_SPACING * k
        assert z < world, name
        row_objs.append({"name": f"row{k}", "position": [0, 0, r(z)],
                         "children": [pad(k, i, x, name) for i, x in enumerate(PAD_XS)]})
    children = [floor, {"name": "rows", "children": row_objs}]
    if coins:
        # The builder puts a coin on every child of the piece's first child: the tops of the hops.
        marks = []
        for k in range(rows):
            z = TRAMP_FIRST_ROW + TRAMP_SPACING * (k + 0.5)
            for x in (-7, 0, 7):
                marks.append({"name": f"mark{k}{'lcr'[(x > 0) - (x < 0) + 1]}", "position": [x, r(HOP_PEAK + 0.25), r(z)]})
        children.insert(0, {"name": "coin_marks", "children": marks})
    return {"name": name, "children": children}


# ---- Reward targets ------------------------------------------------------------------------------
# Targets float at LastJumpHeight + 2 = 12. The final flight passes at about y 10, so each target
# hangs "catchers" down to that height: the forward ray of character 1 meets the first catcher in
# its way. Type 1 catches in the centre (hold and swing through), type 2 at the sides (let go),
# and the last target catches everywhere. Colliders are on layer 8, which ObstLayers selects.
TARGET_LAYER = 8
TARGET_DEPTH = 11.0                   # along z; slots are End_AirTarg_Spacing (13) apart
# The plates lie below the flight (world y 6), so the end camera sees the pair over them; the
# catchers stand on the plates up to above the flight height (world 10.25).
PLATE_Y = -6.0                        # local y of the plates (world 6)
CATCH_TOP, CATCH_BOTTOM = 0.5, -5.75  # local y of the catchers (world 12.5 .. 6.25)
TARGETS = {
    "air_target_a": [(-3.5, 3.5)],
    "air_target_b": [(-9.75, -4.0), (4.0, 9.75)],
    "air_target_end": [(-10.5, 10.5)],
}


def target(name, catchers):
    d = TARGET_DEPTH
    # Parts at the hit's z pop their Visual in the state "x" + multiplier when the pair lands.
    pop = {"type": "Animator", "controller": "animators/reward_target.json"}
    visual = {"name": "Visual", "components": mesh("cube", "x1")}
    children = [{"name": "plate", "position": [0, PLATE_Y, r(d / 2)], "scale": [21, 0.5, d],
                 "components": [pop], "children": [visual]}]
    for i, (x0, x1) in enumerate(catchers):
        children.append({
            "name": f"catch{i}", "layer": TARGET_LAYER,
            "position": [r((x0 + x1) / 2), r((CATCH_TOP + CATCH_BOTTOM) / 2), r(d / 2)],
            "scale": [r(x1 - x0), r(CATCH_TOP - CATCH_BOTTOM), r(d - 1)],
            "components": [{"type": "BoxCollider"}, pop],
            "children": [visual],
        })
    # The label keeps its own look: the builder recolours only meshes whose names lack "text".
    children.append({"name": "label", "position": [0, 3, r(d / 2)], "children": [
        {"name": "text", "rotation": [35, 0, 0], "components": [
            {"type": "TextMesh", "text": "x1", "color": [1, 1, 1, 1], "characterSize": 3}]},
        {"name": "text_back", "position": [0, 0, 0.3], "rotation": [35, 0, 0], "scale": [7, 3.5, 0.2],
         "components": mesh("cube", "target_label")},
    ]})
    if name == "air_target_end":
        # Beyond the row: the surface the reward landing looks for, should the pair get that far.
        children.append({"name": "base", "children": [
            {"name": "fin_zone", "layer": TARGET_LAYER, "position": [0, -12.5, r(d + 30)], "scale": [40, 1, 60],
             "components": [{"type": "BoxCollider"}]}]})
    # Last child: the far edge, which ends the row (finDist_End).
    children.append({"name": "edge", "position": [0, 0, r(d)]})
    return {"name": name, "children": children}


# ---- Multiplier materials ------------------------------------------------------------------------
MULTIPLIER_COLOURS = {
    1: "#7F8FA6", 2: "#3DDC84", 3: "#2EC4E6", 4: "#4D7CFE", 5: "#FF9F1C",
    6: "#B36BFF", 7: "#FF5FA2", 8: "#FF6B3D", 9: "#E84855", 10: "#FFD23F",
}


def multiplier_material(n):
    c = MULTIPLIER_COLOURS[n]
    rgb = [int(c[i:i + 2], 16) / 255 for i in (1, 3, 5)]
    glow = [r(v * 0.35) for v in rgb] + [1]
    return {"name": f"x{n}", "shader": "Standard", "color": c,
            "colors": {"_EmissionColor": glow}, "floats": {"_Glossiness": 0.6}}



# ---- Arch rings ----------------------------------------------------------------------------------
# The ring renderer of an arch draws two submeshes: 0, a neon band along the front of the frame
# (material arch_glow: its texture's offset runs the bright part along the band during a pass), and
# 1, the frame itself (arch_frame, recoloured from Arch_Def to Arch_Pass by a pass). Ring space:
# the ring sits 0.5 above the arch root, the frame's feet at y -0.5.
ARCH_RINGS = {"arch_ring": 3.3, "arch_ring_small": 2.3}   # half the distance between the posts
ARCH_POST, ARCH_TOP, ARCH_FOOT = 0.6, 6.4, -0.5            # post thickness, bar centre y, feet y
ARCH_BAND = 0.36                                          # width of the neon band


def quad(a, b, c, d, normal):
    """Corners in order round the face; flipped if needed so the face fronts along normal."""
    ab = [b[i] - a[i] for i in range(3)]
    ac = [c[i] - a[i] for i in range(3)]
    cr = [ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]]
    return [a, b, c, d] if sum(cr[i] * normal[i] for i in range(3)) > 0 else [a, d, c, b]


def box_faces(centre, size):
    cx, cy, cz = centre
    hx, hy, hz = (v / 2 for v in size)
    faces = []
    for axis in range(3):
        for sign in (-1, 1):
            n = [0, 0, 0]
            n[axis] = sign
            u, w = [k for k in range(3) if k != axis]
            corners = []
            for du, dw in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [cx, cy, cz]
                h = [hx, hy, hz]
                p[axis] += sign * h[axis]
                p[u] += du * h[u]
                p[w] += dw * h[w]
                corners.append(p)
            uvs = [(0, 0), (1, 0), (1, 1), (0, 1)]
            q = quad(*corners, n)
            faces.append((q, [uvs[corners.index(c)] for c in q], n))
    return faces


def arch_ring_obj(half):
    """OBJ text (x mirrored, as the loader mirrors it back) of one ring: band, then frame."""
    band = []
    z = -ARCH_POST / 2 - 0.01
    path = [(-half, ARCH_FOOT), (-half, ARCH_TOP), (half, ARCH_TOP), (half, ARCH_FOOT)]
    total = sum(math.dist(path[i], path[i + 1]) for i in range(len(path) - 1))
    run = 0.0
    hw = ARCH_BAND / 2
    for i in range(len(path) - 1):
        (x0, y0), (x1, y1) = path[i], path[i + 1]
        seg = math.dist(path[i], path[i + 1])
        # Across the segment: perpendicular in the xy plane.
        px, py = -(y1 - y0) / seg * hw, (x1 - x0) / seg * hw
        v0, v1 = run / total, (run + seg) / total
        run += seg
        corners = [[x0 - px, y0 - py, z], [x1 - px, y1 - py, z], [x1 + px, y1 + py, z], [x0 + px, y0 + py, z]]
        uvs = [(0, v0), (0, v1), (1, v1), (1, v0)]
        q = quad(*corners, [0, 0, -1])
        band.append((q, [uvs[corners.index(c)] for c in q], [0, 0, -1]))
    frame = []
    height = ARCH_TOP + ARCH_POST / 2 - ARCH_FOOT
    for side in (-1, 1):
        frame += box_faces((side * half, ARCH_FOOT + height / 2, 0), (ARCH_POST, height, ARCH_POST))
    frame += box_faces((0, ARCH_TOP, 0), (2 * half + ARCH_POST, ARCH_POST, ARCH_POST))
    lines = ["# Generated by tools/gen_content.py: an arch ring, submesh 0 the band, 1 the frame."]
    for group, quads in (("arch_glow", band), ("arch_frame", frame)):
        lines.append(f"usemtl {group}")
        for corners, uvs, n in quads:
            for c, t in zip(corners, uvs):
                lines += [f"v {r(-c[0])} {r(c[1])} {r(c[2])}", f"vt {r(t[0])} {r(t[1])}", f"vn {r(-n[0])} {n[1]} {n[2]}"]
            lines.append("f " + " ".join(f"{k}/{k}/{k}" for k in (-4, -3, -2, -1)))
    return "\n".join(lines) + "\n"


def png(width, height, pixel):
    """A PNG of RGBA pixels from pixel(x, y) (y 0 at the bottom) returning 0..1 floats."""
    raw = b""
    for row in range(height):
        y = height - 1 - row
        raw += b"\x00" + bytes(max(0, min(255, round(255 * v))) for x in range(width) for v in pixel(x, y))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def arch_glow_pixel(x, y):
    """Along v: a dim band with one bright pulse, which the offset runs along the arch."""
    v = (y + 0.5) / 64
    pulse = math.exp(-((v - 0.5) / 0.08) ** 2)
    b = 0.35 + 0.65 * pulse
    return (b, b, b, b)

# ---- Output --------------------------------------------------------------------------------------
README = "Generated by tools/gen_content.py: edit the generator and run it again, not these files.\n"


def dump(obj, indent=0):
    """Readable JSON: an object fits on one line when it is short and has no children; lists of
    objects put one element on each line."""
    pad = "  " * indent
    one = json.dumps(obj, separators=(", ", ": "))
    if not isinstance(obj, (dict, list)) or (len(one) + len(pad) <= 110 and not (isinstance(obj, dict) and "children" in obj)):
        return one
    if isinstance(obj, list):
        inner = ",\n".join(pad + "  " + dump(v, indent + 1) for v in obj)
        return "[\n" + inner + "\n" + pad + "]"
    inner = ",\n".join(pad + "  " + json.dumps(k) + ": " + dump(v, indent + 1) for k, v in obj.items())
    return "{\n" + inner + "\n" + pad + "}"


def write(path, obj, written):
    full = os.path.normpath(os.path.join(ROOT, path))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    text = dump(obj) + "\n"
    assert json.loads(text) == obj, path
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)
    written.append(path)


def write_raw(path, data, written):
    full = os.path.normpath(os.path.join(ROOT, path))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
    written.append(path)


def main():
    written = []
    for entry in ROAD_TABLE:
        write(f"templates/road/road_{entry}.json", road_piece(entry), written)
    for name, length, rows, coins in TRAMPOLINES:
        write(f"templates/trampolines/trampoline_{name}.json", trampoline(name, length, rows, coins), written)
    for name, catchers in TARGETS.items():
        write(f"templates/reward/{name}.json", target(name, catchers), written)
    for n in MULTIPLIER_COLOURS:
        write(f"materials/reward/x{n}.json", multiplier_material(n), written)
    for name, half in ARCH_RINGS.items():
        write_raw(f"meshes/{name}.obj", arch_ring_obj(half).encode(), written)
    write_raw("textures/arch_glow.png", png(4, 64, arch_glow_pixel), written)
    for folder in ("templates/road", "templates/trampolines", "templates/reward", "materials/reward", "meshes", "textures"):
        with open(os.path.join(ROOT, folder, "README.md"), "w", encoding="utf-8") as f:
            f.write(README)
    print(f"{len(written)} files written under {os.path.normpath(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
