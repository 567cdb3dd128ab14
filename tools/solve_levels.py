#!/usr/bin/env python3
"""Level solver: finds a winning hold/release script for each level by playing it headless.

A script is a list of toggle frames: the finger goes down at the first (frame 0, which also starts
the run), up at the second, down at the third, and so on. Each try plays the level through the
program (--headless --until-decided) and reads the report: completed (or paid out, the completion
then only a delay away), failed at frame F, or stopped at frame F by a tutorial prompt waiting for
an answer. The search repairs a failing script around
its first failure (a toggle added, the last one moved or dropped, a short tap added), keeps the
tries that get furthest, then drops every toggle pair the win does not need. For the script found
it measures each toggle's window: how many frames it may move, the others kept, and still win.

    python3 tools/solve_levels.py                       # every level: the table on stdout
    python3 tools/solve_levels.py --levels 3,5-7 -v     # some levels, with the search's steps
    python3 tools/solve_levels.py --write-scripts tests/fixtures/solutions --update-doc docs/CONTENT.md

The tries of one step (the repairs of a script, its toggles moved for the windows, the early
releases) are played as one batch: the script they come from is the main run, and each try is
forked from it where its input first differs (--branches), so a try costs only the frames after
that point. At most --jobs processes play at once (default: the cores less one, at most 14). The binary is
build/dev/twinrun unless --binary names another; --level-text and --after-sequence play other texts.
"""
from __future__ import annotations

import argparse
import concurrent.futures as cf
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

SEED = 7                 # the replay test plays with the same seed
FRAME_CAP = 4000         # no level runs this long (about 130 s)
MIN_GAP = 2              # frames between two toggles
WINDOW_CAP = 15          # frames a toggle is moved each way at most when its window is measured
EARLY_RELEASE = 90       # "one release in the first 3 s": release frames 1 … 90
AFTER_LEVELS = 8         # after-sequence levels solved with the written ones

# How far before the failure a repair puts a toggle (frames); short first, since most failures
# come from the last thing passed.
BACK = [3, 6, 10, 15, 21, 28, 36, 46, 58, 72, 90, 110]
TAP_BACK = [6, 15, 28, 46]
TAP_LEN = [4, 10]
BATCH = 6                # repairs tried at once


@dataclass
class Result:
    status: str          # "win", "fail", "stall" (a prompt waits), "open" (ran out of frames)
    frame: int           # frame of the result, the failure or the stop
    z: float = 0.0       # how far the pair got: the pivot's z at the failure or the stop
    obstacle: str = ""

    @property
    def win(self) -> bool:
        return self.status == "win"


def script_text(toggles: list[int], header: str = "") -> str:
    lines = [f"# {h}" for h in header.splitlines()] if header else []
    for i, t in enumerate(toggles):
        lines.append(f"{t} {'down' if i % 2 == 0 else 'up'}")
    return "\n".join(lines) + "\n"


def read_script(path: str) -> list[int]:
    toggles = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            frame, what = line.split()
            toggles.append(int(frame))
            if what != ("down" if len(toggles) % 2 else "up"):
                raise ValueError(f"{path}: toggles must alternate down, up, …")
    return toggles


class Player:
    """Plays scripts through the program, in batches that share their start: a batch is one run of
    a main script, and every other script of the batch is forked from it at the first frame where
    its input differs (--branches), so the frames before are played once. At most `jobs`
    processes play at a time, over all batches."""

    def __init__(self, binary: str, jobs: int, level_text: str | None, after_seq: str | None):
        self.binary = binary
        self.level_text = level_text
        self.after_seq = after_seq
        self.jobs = jobs
        self.free = jobs
        self.cv = threading.Condition()
        self.runs = 0
        self.frames = 0          # frames played, counted from where each run was forked
        self.lock = threading.Lock()
        self.tmp = tempfile.mkdtemp(prefix="twinrun-solve-")

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _take(self, want: int) -> int:
        with self.cv:
            while self.free == 0:
                self.cv.wait()
            n = min(want, self.free)
            self.free -= n
            return n

    def _give(self, n: int):
        with self.cv:
            self.free += n
            self.cv.notify_all()

    def play(self, level: int, main: list[int], branches: list[list[int]], want_main: bool, to_the_end: bool = False
             ) -> tuple[Result | None, list[Result]]:
        """Plays `main` and every script of `branches`; the main run's result only when asked. A
        run stops once its outcome is certain, or, `to_the_end`, once its result is shown."""
        d = tempfile.mkdtemp(dir=self.tmp)
        tokens = self._take(len(branches) + 1)
        try:
            with open(os.path.join(d, "main.txt"), "w") as f:
                f.write(script_text(main))
            lines = []
            for i, b in enumerate(branches):
                with open(os.path.join(d, f"in{i}.txt"), "w") as f:
                    f.write(script_text(b))
                os.mkdir(os.path.join(d, f"data{i}"))
                lines.append(f"{d}/in{i}.txt\t{d}/r{i}.json\t{d}/data{i}")
            with open(os.path.join(d, "branches.txt"), "w") as f:
                f.write("".join(l + "\n" for l in lines))
            cmd = [self.binary, "--headless", "--seed", str(SEED), "--level", str(level), "--frames", str(FRAME_CAP),
                   "--until-result" if to_the_end else "--until-decided", "--input", os.path.join(d, "main.txt"), "--data-dir", os.path.join(d, "data"),
                   "--branches", os.path.join(d, "branches.txt"), "--branch-jobs", str(max(1, tokens - 1))]
            if want_main:
                cmd += ["--report", os.path.join(d, "r.json")]
            if self.level_text:
                cmd += ["--level-text", self.level_text]
            if self.after_seq:
                cmd += ["--after-sequence", self.after_seq]
            p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if p.returncode != 0:
                raise RuntimeError(f"{' '.join(cmd)}: exit {p.returncode}: {p.stderr[-500:]}")
            reports = [json.load(open(os.path.join(d, f"r{i}.json"))) for i in range(len(branches))]
            mine = json.load(open(os.path.join(d, "r.json"))) if want_main else None
        finally:
            self._give(tokens)
            shutil.rmtree(d, ignore_errors=True)
        results = [parse_report(r) for r in reports]
        main_result = parse_report(mine) if mine is not None else None
        # Frames each process played itself: a branch from its fork, the main run to its last fork.
        forks = [first_difference(main, b) for b in branches]
        played = sum(r.frame - min(f, r.frame) for r, f in zip(results, forks))
        played += main_result.frame if main_result else max([min(f, r.frame) for r, f in zip(results, forks)], default=0)
        with self.lock:
            self.runs += len(branches) + (1 if want_main else 0)
            self.frames += played
        return main_result, results


def first_difference(a: list[int], b: list[int]) -> int:
    """The first frame where two scripts' inputs differ (a large number when they never do)."""
    for x, y in zip(a, b):
        if x != y:
            return min(x, y)
    if len(a) != len(b):
        return (a if len(a) > len(b) else b)[min(len(a), len(b))]
    return 1 << 30


def parse_report(r: dict) -> Result:
    first = r["firstFrame"]
    if first["GameOver2"] is not None:
        z, obstacle = 0.0, ""
        for e in r.get("analytics", []):
            if e["status"] == "Fail":
                m = re.search(r"Distance_(-?\d+)", " ".join(e["texts"]))
                z = float(m.group(1)) if m else 0.0
                obstacle = e["texts"][-1] if e["texts"] else ""
                break
        return Result("fail", first["GameOver2"], z, obstacle)
    if first["GameOver20"] is not None:
        return Result("win", first["GameOver20"], float("inf"))
    if first.get("completionDue") is not None:
        return Result("win", first["completionDue"], float("inf"))
    last = r.get("lastFixedStepFrame")
    if last is not None and last < r["frames"] - 2:
        return Result("stall", last + 1, r.get("pivotZ", 0.0))
    return Result("open", r["frames"], r.get("pivotZ", 0.0))


@dataclass
class Solution:
    level: int
    toggles: list[int] | None = None
    end_frame: int = 0
    windows: list[int] = field(default_factory=list)   # per toggle after the first
    whole: list[bool] = field(default_factory=list)    # whether that window was measured whole
    narrowest: int | None = None                       # None: no toggle to move
    trivial: str = ""                                  # "hold", "release@F" or ""
    runs: int = 0
    seconds: float = 0.0


class LevelSolver:
    def __init__(self, player: Player, level: int, verbose: bool):
        self.p = player
        self.level = level
        self.verbose = verbose
        self.cache: dict[tuple, Result] = {}
        self.runs = 0

    def log(self, msg: str):
        if self.verbose:
            print(f"[level {self.level}] {msg}", file=sys.stderr, flush=True)

    def eval(self, scripts: list[list[int]], base: list[int] | None = None) -> list[Result]:
        """Results of the scripts, each played once per level. They are played in one batch from
        `base` (the script they were made from), or from the first of them."""
        todo = list(dict.fromkeys(tuple(s) for s in scripts if tuple(s) not in self.cache))
        if todo:
            main = tuple(base) if base is not None else todo[0]
            want_main = main not in self.cache
            branches = [s for s in todo if s != main]
            r_main, rs = self.p.play(self.level, list(main), [list(s) for s in branches], want_main)
            if want_main:
                self.cache[main] = r_main
            for s, r in zip(branches, rs):
                self.cache[s] = r
            self.runs += len(branches) + want_main
        return [self.cache[tuple(s)] for s in scripts]

    @staticmethod
    def valid(s: list[int]) -> bool:
        return bool(s) and s[0] == 0 and all(b - a >= MIN_GAP for a, b in zip(s, s[1:]))

    def repairs(self, s: list[int], r: Result) -> tuple[list[list[int]], list[list[int]]]:
        """Scripts that change s around its failure: (cheap ones, ones that add a tap)."""
        f, last = r.frame, s[-1]
        cheap: list[list[int]] = []
        if r.status == "stall":
            cheap.append(s + [f + 1])          # answer the prompt
        for d in BACK:
            cheap.append(s + [f - d])
            if len(s) > 1:
                cheap.append(s[:-1] + [f - d])
        if len(s) > 1:
            cheap.append(s[:-1])
            for d in (4, 10, 20, 35):
                cheap.append(s[:-1] + [last + d])
        taps = [s + [f - d, f - d + w] for d in TAP_BACK for w in TAP_LEN]
        keep = lambda lst: [c for c in lst if self.valid(c) and c != s]
        return keep(cheap), keep(taps)

    def search(self, start: list[int] | None = None) -> list[int] | None:
        """Repairs from `start` (the stored script, when it no longer wins) or from holding."""
        start = start or [0]
        (r0,) = self.eval([start])
        if r0.win:
            return start
        frontier = [(start, r0)]
        if start != [0]:
            frontier.append(([0], self.eval([[0]])[0]))
        seen = {tuple(s) for s, _ in frontier}
        for step in range(60):
            nxt: list[tuple[list[int], Result]] = []
            for s, r in frontier:
                cheap, taps = self.repairs(s, r)
                todo = [c for c in cheap + taps if tuple(c) not in seen]
                seen.update(tuple(c) for c in todo)
                # In small batches, the likeliest first: stop at the first batch that gets further.
                for i in range(0, len(todo), BATCH):
                    g = todo[i:i + BATCH]
                    res = self.eval(g, s)
                    wins = [c for c, cr in zip(g, res) if cr.win]
                    if wins:
                        return min(wins, key=len)
                    better = [(c, cr) for c, cr in zip(g, res) if cr.z > r.z]
                    nxt.extend(better)
                    if better:
                        break
            if not nxt:
                return None
            # Keep the tries that get furthest, fewer toggles first among equals.
            nxt.sort(key=lambda cr: (-cr[1].z, len(cr[0]), cr[1].frame))
            frontier = nxt[:2]
            b = frontier[0]
            self.log(f"step {step}: {len(b[0])} toggles reach z {b[1].z} at frame {b[1].frame} "
                     f"({b[1].status} {b[1].obstacle}) after {self.runs} runs")
        return None

    def simplify(self, s: list[int]) -> list[int]:
        """Drops toggle pairs (and a last toggle) as long as the script still wins."""
        while True:
            cands = [s[:-1]] if len(s) > 1 else []
            cands += [s[:i] + s[i + 2:] for i in range(1, len(s) - 1)]
            cands = [c for c in cands if self.valid(c)]
            won = None
            for i in range(0, len(cands), BATCH):
                g = cands[i:i + BATCH]
                wins = [c for c, r in zip(g, self.eval(g, s)) if r.win]
                if wins:
                    won = min(wins, key=len)
                    break
            if won is None:
                return s
            s = won

    def windows(self, s: list[int]) -> tuple[list[int], list[bool]]:
        """Frames each toggle after the first may move (sum of both ways), the others kept, and
        whether that is its whole window. A toggle is measured only while it could still be the
        narrowest: once it is wider than the narrowest found, it is left (its window is then at
        least the frames found), and when one more frame would make it wider, one side is tried
        at a time."""
        n = len(s) - 1
        reach = [[0, 0] for _ in range(n)]       # frames won each way
        open_ = [[True, True] for _ in range(n)]
        left = [False] * n                       # left wider than the narrowest
        best = None
        while True:
            probes, keys = [], []
            for i in range(n):
                total = reach[i][0] + reach[i][1]
                if best is not None and total > best and any(open_[i]):
                    open_[i] = [False, False]
                    left[i] = True
                sides = [side for side in (0, 1) if open_[i][side]]
                if best is not None and total == best and len(sides) == 2:
                    sides = [0 if reach[i][0] <= reach[i][1] else 1]
                for side in sides:
                    c = list(s)
                    c[i + 1] += (1 if side else -1) * (reach[i][side] + 1)
                    if reach[i][side] >= WINDOW_CAP or not self.valid(c):
                        open_[i][side] = False
                        continue
                    probes.append(c)
                    keys.append((i, side))
            if not probes:
                break
            for (i, side), r in zip(keys, self.eval(probes, s)):
                if r.win:
                    reach[i][side] += 1
                else:
                    open_[i][side] = False
            for i in range(n):
                if not any(open_[i]):
                    w = reach[i][0] + reach[i][1]
                    best = w if best is None else min(best, w)
        widths = [a + b for a, b in reach]
        return widths, [not x for x in left]

    def trivial(self) -> str:
        """Whether holding throughout, or one release in the first 3 s, wins; the first that does."""
        scripts = [[0, t] for t in range(MIN_GAP, EARLY_RELEASE + 1)]
        res = self.eval([[0]] + scripts, [0])
        if res[0].win:
            return "hold"
        for s, r in zip(scripts, res[1:]):
            if r.win:
                return f"release@{s[1]}"
        return ""

    def solve(self, known: list[int] | None, check_trivial: bool = True) -> Solution:
        t0 = time.time()
        sol = Solution(self.level)
        s = None
        if known and self.valid(known) and self.eval([known])[0].win:
            s = known
            self.log(f"stored script still wins ({len(known)} toggles)")
        else:
            s = self.search(known if known and self.valid(known) else None)
        if s is not None:
            s = self.simplify(s)
            sol.toggles = s
            # The tries stop at the payout; the script's length is read from a run to its result.
            sol.end_frame = self.p.play(self.level, s, [], True, to_the_end=True)[0].frame
            sol.windows, sol.whole = self.windows(s)
            sol.narrowest = min(sol.windows) if sol.windows else None
            self.log(f"script {s}, windows {sol.windows}")
        n = self.runs
        sol.trivial = self.trivial() if check_trivial else "?"
        self.log(f"{n} runs to solve and measure, {self.runs - n} to check hold and one early release")
        sol.runs = self.runs
        sol.seconds = time.time() - t0
        return sol


def course_count(level_text: str) -> int:
    entries = open(level_text).read().split("#")
    return len(entries) // 2


def parse_levels(levels_arg: str, last: int) -> list[int]:
    out = []
    for part in levels_arg.split(","):
        if "-" in part:
            a, b = part.split("-")
            out += range(int(a), int(b) + 1)
        elif part:
            out.append(int(part))
    return [l for l in out if 1 <= l <= last]


def table(sols: list[Solution]) -> str:
    rows = ["| level | toggles | narrowest window (frames) | hold / one early release wins | script length (frames) |",
            "|---|---|---|---|---|"]
    for s in sols:
        if s.toggles is None:
            rows.append(f"| {s.level} | no win found | | {s.trivial or 'no'} | |")
            continue
        w = "—" if s.narrowest is None else (f"≥ {2 * WINDOW_CAP}" if s.narrowest >= 2 * WINDOW_CAP else str(s.narrowest))
        rows.append(f"| {s.level} | {len(s.toggles)} | {w} | {s.trivial or 'no'} | {s.end_frame} |")
    return "\n".join(rows) + "\n"


def update_doc(path: str, text: str):
    begin, end = "<!-- solver table begin -->", "<!-- solver table end -->"
    doc = open(path).read()
    if begin not in doc or end not in doc:
        raise SystemExit(f"{path}: no '{begin}' … '{end}' markers to put the table between")
    a, b = doc.index(begin) + len(begin), doc.index(end)
    with open(path, "w") as f:
        f.write(doc[:a] + "\n" + text + doc[b:])


def main() -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--binary", default=os.path.join(root, "build/dev/twinrun"))
    ap.add_argument("--levels", help="e.g. 1-22 or 3,5,7 (default: every written level and the first "
                                     f"{AFTER_LEVELS} after-sequence levels)")
    ap.add_argument("--level-text")
    ap.add_argument("--after-sequence")
    ap.add_argument("--jobs", type=int, default=max(1, min(14, (os.cpu_count() or 2) - 1)))
    ap.add_argument("--write-scripts", metavar="DIR", help="write level_NN.txt winning scripts here")
    ap.add_argument("--reuse", metavar="DIR", help="start from the scripts stored here when they still win")
    ap.add_argument("--update-doc", metavar="FILE", help="put the table between the solver markers of FILE")
    ap.add_argument("--no-early-check", action="store_true",
                    help="skip the check for hold-throughout and one early release (quicker while tuning)")
    ap.add_argument("-v", "--verbose", action="store_true")
    a = ap.parse_args()

    written = course_count(a.level_text or os.path.join(root, "assets/levels/levels.txt"))
    last = written + AFTER_LEVELS
    levels = parse_levels(a.levels, last) if a.levels else list(range(1, last + 1))
    player = Player(a.binary, a.jobs, a.level_text, a.after_sequence)
    t0 = time.time()

    def one(level: int) -> Solution:
        known = None
        if a.reuse:
            path = os.path.join(a.reuse, f"level_{level:02d}.txt")
            if os.path.exists(path):
                known = read_script(path)
        return LevelSolver(player, level, a.verbose).solve(known, not a.no_early_check)

    try:
        with cf.ThreadPoolExecutor(max_workers=len(levels)) as levels_pool:
            sols = list(levels_pool.map(one, levels))
    finally:
        player.close()
    elapsed = time.time() - t0

    out = table(sols)
    print(out, end="")
    cpu = os.times()
    print(f"{len(levels)} levels, {player.runs} runs, {player.frames} frames played, {elapsed:.1f} s with {a.jobs} jobs "
          f"(CPU {cpu.children_user + cpu.children_system:.0f} s; load {os.getloadavg()[0]:.1f})", file=sys.stderr)
    if a.write_scripts:
        os.makedirs(a.write_scripts, exist_ok=True)
        for s in sols:
            if s.toggles is None:
                continue
            header = (f"level {s.level}: a winning script found by tools/solve_levels.py (seed {SEED}); "
                      f"{len(s.toggles)} toggles, narrowest window {s.narrowest} frames\n"
                      f"windows of the toggles after the first: "
                      f"[{', '.join(str(w) if whole else f'≥{w}' for w, whole in zip(s.windows, s.whole))}]")
            with open(os.path.join(a.write_scripts, f"level_{s.level:02d}.txt"), "w") as f:
                f.write(script_text(s.toggles, header))
    if a.update_doc:
        update_doc(a.update_doc, out)
    bad = [s.level for s in sols if s.toggles is None]
    if bad:
        print(f"no winning script found for levels {bad}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
