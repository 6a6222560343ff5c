#!/usr/bin/env python3
"""Writes src/spell/unicode_tables.inc, the tables behind the spell check's
word letters (src/spell/word_letters.cc), from Python's unicodedata:

- the letter ranges that start and carry a word, and the combining-mark
  ranges that extend one but never start it (the inline tests of
  src/spell/word_letters.h are compared with these by its unit test);
- what canonical composition (NFC) of such a word needs: the canonical
  combining classes of the marks, the full canonical decompositions of the
  letters and marks, and the canonical compositions whose result decomposes
  into one of the letters followed by marks;
- the Latin ligatures with the letters they stand for.

Only these characters are covered; the tables are small enough to keep in
the executable, which carries no Unicode library.

    python3 tools/make_unicode_tables.py           # rewrite the file
    python3 tools/make_unicode_tables.py --check   # exit 1 when it is stale

Before writing, the tables are checked against unicodedata.normalize on
every letter followed by every mark and on random longer words.
"""
import argparse
import os
import random
import sys
import unicodedata

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(SOURCE_DIR, "src", "spell", "unicode_tables.inc")

# A to Z, a to z, Latin-1 letters with Latin Extended-A and -B (U+00D7 and
# U+00F7 included), the Cyrillic block without its combining marks
# U+0483 to U+0489, Latin Extended Additional (where a Latin letter and its
# marks compose to, as in Vietnamese: a word is cut alike whether its
# letters are written composed or not) and the Latin ligatures.
LETTER_RANGES = [(0x0041, 0x005A), (0x0061, 0x007A), (0x00C0, 0x024F),
                 (0x0400, 0x0482), (0x048A, 0x04FF), (0x1E00, 0x1EFF), (0xFB00, 0xFB06)]
# The ranges above that are Cyrillic (the Russian dictionary's words).
CYRILLIC_RANGES = [(0x0400, 0x0482), (0x048A, 0x04FF)]
# The Latin ligatures, checked as the letters they stand for.
LIGATURE_RANGE = (0xFB00, 0xFB06)
# The combining blocks, and the combining marks of Cyrillic.
MARK_RANGES = [(0x0300, 0x036F), (0x0483, 0x0489), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF),
               (0x20D0, 0x20FF), (0x2DE0, 0x2DFF), (0xA66F, 0xA672), (0xA674, 0xA67D),
               (0xA69E, 0xA69F), (0xFE20, 0xFE2F)]
MAX_DECOMPOSITION = 3


def code_points(ranges):
    return [c for first, last in ranges for c in range(first, last + 1)]


def canonical_decomposition(c):
    """The one-step canonical decomposition, or None."""
    field = unicodedata.decomposition(chr(c))
    if not field or field.startswith("<"):
        return None
    return [int(part, 16) for part in field.split()]


def build_tables():
    ligatures = set(range(LIGATURE_RANGE[0], LIGATURE_RANGE[1] + 1))
    letters = set(code_points(LETTER_RANGES)) - ligatures
    marks = set(code_points(MARK_RANGES))
    assert not letters & marks
    covered = letters | marks

    # A letter alone is already composed and never composes with a letter
    # after it, so words without marks or ligatures are checked as written.
    for c in letters:
        assert unicodedata.is_normalized("NFC", chr(c)), hex(c)
        assert unicodedata.combining(chr(c)) == 0, hex(c)

    classes = []  # runs of (first, last, class) with a non-zero class
    for c in sorted(marks):
        value = unicodedata.combining(chr(c))
        if value == 0:
            continue
        if classes and classes[-1][1] == c - 1 and classes[-1][2] == value:
            classes[-1][1] = c
        else:
            classes.append([c, c, value])

    # A decomposition may start with a letter outside the word letters
    # (U+01EF is U+0292 and a caron): such a letter is composed back but
    # never starts a word of its own.
    bases = set(letters)
    decompositions = []
    for c in sorted(covered):
        if canonical_decomposition(c) is None:
            continue
        full = [ord(x) for x in unicodedata.normalize("NFD", chr(c))]
        assert all(x in marks for x in full[1:]) and len(full) <= MAX_DECOMPOSITION, hex(c)
        assert full[0] in marks or unicodedata.combining(chr(full[0])) == 0, hex(c)
        if full[0] not in marks:
            bases.add(full[0])
        decompositions.append((c, full))

    compositions = []
    for c in range(0x110000):
        parts = canonical_decomposition(c)
        # Singletons, compositions of a non-starter and the excluded
        # compositions are never made: NFC does not keep such a character.
        if parts is None or len(parts) != 2 or not unicodedata.is_normalized("NFC", chr(c)):
            continue
        full = [ord(x) for x in unicodedata.normalize("NFD", chr(c))]
        if full[0] in bases and all(x in marks for x in full[1:]):
            assert c <= 0xFFFF and parts[1] in marks, hex(c)
            # A word letter with marks composes to a word letter.
            assert c in letters or full[0] not in letters, hex(c)
            compositions.append((parts[0], parts[1], c))
    compositions.sort()

    spellings = []
    for c in sorted(ligatures):
        spelled = unicodedata.normalize("NFKC", chr(c))
        assert all(ord(x) < 0x80 for x in spelled) and len(spelled) <= 3, hex(c)
        spellings.append((c, spelled))

    return {"letters": sorted(letters), "marks": sorted(marks), "classes": classes,
            "decompositions": decompositions, "compositions": compositions,
            "spellings": spellings}


def compose(text, tables):
    """The C++ normaliser's steps on the tables, to test them."""
    classes = {}
    for first, last, value in tables["classes"]:
        for c in range(first, last + 1):
            classes[c] = value
    decompositions = dict(tables["decompositions"])
    compositions = {(a, b): c for a, b, c in tables["compositions"]}
    units = []
    for ch in text:
        units.extend(decompositions.get(ord(ch), [ord(ch)]))
    i = 0
    while i < len(units):
        if classes.get(units[i], 0) == 0:
            i += 1
            continue
        end = i
        while end < len(units) and classes.get(units[end], 0) != 0:
            end += 1
        units[i:end] = sorted(units[i:end], key=lambda u: classes[u])
        i = end
    result, starter, last_class = [], -1, 0
    for u in units:
        value = classes.get(u, 0)
        if starter >= 0:
            adjacent = len(result) == starter + 1
            if adjacent or (last_class != 0 and last_class < value):
                made = compositions.get((result[starter], u))
                if made is not None:
                    result[starter] = made
                    continue
        if value == 0:
            starter = len(result)
        last_class = value
        result.append(u)
    return "".join(chr(u) for u in result)


def verify(tables):
    letters = tables["letters"]
    marks = [c for c in tables["marks"] if unicodedata.category(chr(c)) != "Cn"]
    for letter in letters:
        for mark in marks:
            text = chr(letter) + chr(mark)
            assert compose(text, tables) == unicodedata.normalize("NFC", text), text
    rng = random.Random(17)
    common = [c for c in marks if c < 0x0370]
    for _ in range(200000):
        text = ""
        for _ in range(rng.randint(1, 3)):
            text += chr(rng.choice(letters))
            for _ in range(rng.randint(0, 4)):
                text += chr(rng.choice(common if rng.random() < 0.7 else marks))
        assert compose(text, tables) == unicodedata.normalize("NFC", text), ascii(text)


def ranges_of(values):
    runs = []
    for c in values:
        if runs and runs[-1][1] == c - 1:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    return runs


def hex4(c):
    return "0x%04X" % c


def rows(items, per_line):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(lines)


def render(tables):
    ligatures = {c for c, _ in tables["spellings"]}
    letter_ranges = [r for r in ranges_of(tables["letters"] + sorted(ligatures))]
    cyrillic = CYRILLIC_RANGES
    out = []
    out.append("// Generated by tools/make_unicode_tables.py from Unicode %s; do not edit."
               % unicodedata.unidata_version)
    out.append("// Included by word_letters.cc, and by its test for the ranges.")
    out.append("")
    out.append("struct CodeRange {\n  char16_t first;\n  char16_t last;\n};")
    out.append("struct ClassRun {\n  char16_t first;\n  char16_t last;\n  unsigned char value;\n};")
    out.append("struct Decomposition {\n  char16_t code;\n  char16_t parts[%d];  // 0 after the last\n};"
               % MAX_DECOMPOSITION)
    out.append("struct Composition {\n  char16_t first;\n  char16_t second;\n  char16_t composite;\n};")
    out.append("struct Spelling {\n  char16_t ligature;\n  char letters[4];\n};")
    out.append("")
    out.append("// The ranges isWordLetter, isCyrillicLetter and isCombiningMark test.")
    out.append("[[maybe_unused]] constexpr CodeRange kWordLetterRanges[] = {\n%s\n};" % rows(
        ["{%s, %s}," % (hex4(a), hex4(b)) for a, b in letter_ranges], 4))
    out.append("[[maybe_unused]] constexpr CodeRange kCyrillicLetterRanges[] = {\n%s\n};" % rows(
        ["{%s, %s}," % (hex4(a), hex4(b)) for a, b in cyrillic], 4))
    out.append("[[maybe_unused]] constexpr CodeRange kCombiningMarkRanges[] = {\n%s\n};" % rows(
        ["{%s, %s}," % (hex4(a), hex4(b)) for a, b in ranges_of(tables["marks"])], 4))
    out.append("// Marks not listed have class 0.")
    out.append("constexpr ClassRun kCombiningClasses[] = {\n%s\n};" % rows(
        ["{%s, %s, %d}," % (hex4(a), hex4(b), v) for a, b, v in tables["classes"]], 3))
    out.append("// Full canonical decompositions, by code.")
    decompositions = []
    for c, full in tables["decompositions"]:
        parts = full + [0] * (MAX_DECOMPOSITION - len(full))
        decompositions.append("{%s, {%s}}," % (hex4(c), ", ".join(hex4(p) for p in parts)))
    out.append("constexpr Decomposition kDecompositions[] = {\n%s\n};" % rows(decompositions, 3))
    out.append("// By first, then second.")
    out.append("constexpr Composition kCompositions[] = {\n%s\n};" % rows(
        ["{%s, %s, %s}," % (hex4(a), hex4(b), hex4(c)) for a, b, c in tables["compositions"]], 3))
    out.append("constexpr Spelling kLigatureSpellings[] = {\n%s\n};" % rows(
        ['{%s, "%s"},' % (hex4(c), s) for c, s in tables["spellings"]], 4))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed file instead of writing it")
    args = parser.parse_args()
    tables = build_tables()
    text = render(tables)
    if args.check:
        with open(OUTPUT, encoding="utf-8") as f:
            committed = f.read()
        first_line = committed.split("\n", 1)[0]
        if ("Unicode %s;" % unicodedata.unidata_version) not in first_line:
            print("skipped: the file was made from another Unicode version (%s)" % first_line)
            return 0
        if committed != text:
            print("%s is stale: run tools/make_unicode_tables.py" % OUTPUT)
            return 1
        return 0
    verify(tables)
    with open(OUTPUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
