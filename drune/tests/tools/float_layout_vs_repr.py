#!/usr/bin/env python3
"""Compares the project file's float layout with Python's repr for 100 000 doubles.

Each value must read back as the same double, carry the same significant digits as repr
(both are the shortest round-trip digits), and use plain notation exactly when its magnitude
is 0 or lies from 1e-5 up to below 1e16, with ".0" kept on integral values.
Usage: float_layout_vs_repr.py <float_layout_tool>
"""
import math
import random
import re
import struct
import subprocess
import sys

COUNT = 100_000


def bits_of(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def digits(text):
    mantissa = text.lstrip("-").split("e")[0].replace(".", "")
    return mantissa.strip("0") or "0"


def sample(rng):
    values = [0.0, -0.0, 1e-5, 1e16, 5e-324, 1.7976931348623157e308, 0.30000000000000004,
              9007199254740992.0, 9999999999999998.0, 0.000009999999999999999]
    for e in range(-323, 309):
        values.append(float("1e%d" % e))
    while len(values) < COUNT:
        kind = rng.randrange(4)
        if kind == 0:  # any finite bit pattern
            x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
            if not math.isfinite(x):
                continue
        elif kind == 1:  # short decimals at every scale
            x = round(rng.uniform(-10, 10), rng.randrange(1, 8)) * 10.0 ** rng.randrange(-12, 20)
        elif kind == 2:  # values near the notation boundaries
            x = rng.choice([1e-5, 1e16, 1e15, 1e-4]) * rng.uniform(0.5, 2.0)
        else:  # integers, sample positions and times
            x = float(rng.randrange(-2**60, 2**60)) / rng.choice([1, 2, 48000, 44100, 1000])
        values.append(x)
    return values[:COUNT]


def main():
    rng = random.Random(20240229)
    values = sample(rng)
    feed = "".join("%016x\n" % bits_of(x) for x in values)
    run = subprocess.run([sys.argv[1]], input=feed.encode(), stdout=subprocess.PIPE, check=True)
    lines = run.stdout.decode().split("\n")[:-1]
    if len(lines) != len(values):
        print("expected %d lines, got %d" % (len(values), len(lines)))
        return 1
    plain = re.compile(r"^-?\d+\.\d+$")
    exponent = re.compile(r"^-?\d(\.\d+)?e-?[1-9]\d*$")
    failures = 0
    for x, text in zip(values, lines):
        problems = []
        if bits_of(float(text)) != bits_of(x):
            problems.append("does not read back")
        if digits(text) != digits(repr(x)):
            problems.append("digits differ from repr %r" % repr(x))
        wants_plain = x == 0 or 1e-5 <= abs(x) < 1e16
        if wants_plain and not plain.match(text):
            problems.append("expected plain notation")
        if not wants_plain and not exponent.match(text):
            problems.append("expected exponent notation")
        if problems:
            failures += 1
            if failures <= 20:
                print("%r -> %s: %s" % (x, text, "; ".join(problems)))
    print("%d of %d values differ" % (failures, len(values)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
