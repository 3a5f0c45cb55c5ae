#!/usr/bin/env python3
"""Writes src/dos/grapheme_break_table.cpp, the grapheme cluster break class of every character,
and src/dos/grapheme_break_cases.h, Unicode's own test cases of the cluster rules.

usage: tools/gen-graphemes.py [--unicode /usr/share/unicode] [--source-dir src/dos]

A terminal draws a cluster (a letter and its marks, a flag's two regional indicators, an emoji
sequence joined by zero-width joiners) as one, so the listing measures names cluster by cluster.
The classes are the Grapheme_Cluster_Break property (auxiliary/GraphemeBreakProperty.txt) with
Extended_Pictographic (emoji/emoji-data.txt) as one class more: no pictograph has a break class
of its own, which the script checks. The same script checks that every character with an emoji
presentation sequence (emoji/emoji-variation-sequences.txt) is a pictograph or a keycap base
("#", "*", a digit), the two kinds the width rules expect. Only code points of a class other than
Other are kept, merged into runs for a binary search. The cases are the lines of
auxiliary/GraphemeBreakTest.txt without their comments. Both files are committed, so a build
never needs the Unicode data; run this again together with tools/gen-charwidth.py to move to a
newer Unicode version (Debian's unicode-data package installs the input).
"""
import argparse
import os
import sys

from unicode_runs import CODE_POINTS, runs

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The classes in the order of the GraphemeClass enumerators, by their names in the data files.
CLASSES = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator", "Prepend",
           "SpacingMark", "L", "V", "T", "LV", "LVT", "Extended_Pictographic"]
ENUMERATORS = ["kOther", "kCarriageReturn", "kLineFeed", "kControl", "kExtend", "kZeroWidthJoiner",
               "kRegionalIndicator", "kPrepend", "kSpacingMark", "kHangulL", "kHangulV",
               "kHangulT", "kHangulLV", "kHangulLVT", "kPictographic"]
KEYCAP_BASES = {ord("#"), ord("*")} | set(range(ord("0"), ord("9") + 1))


def data_lines(path):
    """(first, last, value) of every data line of a Unicode data file, and its version line."""
    version = os.path.basename(path)
    found = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# ") and line.strip().endswith(".txt") and found == []:
                version = line[2:].strip()
            if line.startswith("# Used with Emoji Version ") and found == []:
                version += " (Emoji %s)" % line.split()[5]
            body = line.split("#", 1)[0].strip()
            if not body:
                continue
            codes, value = [field.strip() for field in body.split(";")[:2]]
            first, _, last = codes.partition("..")
            found.append((int(first, 16), int(last or first, 16), value))
    return found, version


def classes(unicode_dir):
    """A bytearray of every code point's class (an index into CLASSES), and the versions read."""
    break_path = os.path.join(unicode_dir, "auxiliary", "GraphemeBreakProperty.txt")
    emoji_path = os.path.join(unicode_dir, "emoji", "emoji-data.txt")
    value = bytearray(CODE_POINTS)
    breaks, break_version = data_lines(break_path)
    for first, last, name in breaks:
        value[first:last + 1] = bytes([CLASSES.index(name)]) * (last + 1 - first)
    emoji, emoji_version = data_lines(emoji_path)
    pictographic = CLASSES.index("Extended_Pictographic")
    for first, last, name in emoji:
        if name != "Extended_Pictographic":
            continue
        for code in range(first, last + 1):
            if value[code] != 0:
                sys.exit("U+%04X is a pictograph of break class %s" % (code, CLASSES[value[code]]))
            value[code] = pictographic
    return value, (break_version, emoji_version)


def check_emoji_bases(unicode_dir, value):
    path = os.path.join(unicode_dir, "emoji", "emoji-variation-sequences.txt")
    pictographic = CLASSES.index("Extended_Pictographic")
    with open(path, encoding="utf-8") as f:
        for line in f:
            body = line.split("#", 1)[0].strip()
            if not body or "emoji style" not in line:
                continue
            base = int(body.split()[0], 16)
            if value[base] != pictographic and base not in KEYCAP_BASES:
                sys.exit("U+%04X has an emoji presentation but is no pictograph" % base)


def test_cases(unicode_dir):
    """The cases of GraphemeBreakTest.txt ("÷ 0020 × 0308 ÷"), and its version line."""
    path = os.path.join(unicode_dir, "auxiliary", "GraphemeBreakTest.txt")
    version = os.path.basename(path)
    cases = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# ") and line.strip().endswith(".txt") and not cases:
                version = line[2:].strip()
            body = line.split("#", 1)[0].strip()
            if body:
                cases.append(body.replace("\u00f7", "/").replace("\u00d7", "x"))
    return cases, version


def render_table(found, version):
    lines = [
        "// Generated by tools/gen-graphemes.py from %s" % version[0],
        "// and %s; do not edit." % version[1],
        '#include "dos/grapheme_break_table.h"',
        "",
        "namespace vtq {",
        "",
        "// clang-format off",
        "const GraphemeRun kGraphemeRuns[] = {",
    ]
    for first, last, value in found:
        lines.append("    {0x%04X, 0x%04X, GraphemeClass::%s}," % (first, last, ENUMERATORS[value]))
    lines += [
        "};",
        "// clang-format on",
        "",
        "const std::size_t kGraphemeRunCount = sizeof(kGraphemeRuns) / sizeof(kGraphemeRuns[0]);",
        "",
        "}  // namespace vtq",
        "",
    ]
    return "\n".join(lines)


def render_cases(cases, version):
    lines = [
        "// Generated by tools/gen-graphemes.py from %s; do not edit." % version,
        "// Each case is a text of code points in hex with the rule's answer between them: \"/\" a",
        "// cluster boundary, \"x\" none.",
        "#pragma once",
        "",
        "namespace vtq {",
        "",
        "// clang-format off",
        "inline constexpr const char* kGraphemeBreakCases[] = {",
    ]
    lines += ['    "%s",' % case for case in cases]
    lines += [
        "};",
        "// clang-format on",
        "",
        "}  // namespace vtq",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--unicode", default="/usr/share/unicode")
    parser.add_argument("--source-dir", default=os.path.join(ROOT, "src", "dos"))
    args = parser.parse_args()
    value, version = classes(args.unicode)
    check_emoji_bases(args.unicode, value)
    found = runs(value, 0)
    cases, cases_version = test_cases(args.unicode)
    outputs = {
        "grapheme_break_table.cpp": render_table(found, version),
        "grapheme_break_cases.h": render_cases(cases, cases_version),
    }
    for name, text in outputs.items():
        path = os.path.join(args.source_dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    print("%d runs, %d cases" % (len(found), len(cases)))


if __name__ == "__main__":
    main()
