#!/usr/bin/env python3
"""Spell-check speed: loomrun -grammar_check against hunspell -a.

Generates an English text of about 200,000 words with 2% misspellings drawn
from a few hundred distinct typos, checks it with
`loomrun -grammar_check -grammar_lang en_US` and with `hunspell -d en_US -a`
in the same run, and prints both whole-process times, their ratio and the
number of distinct misspelt words each found. Then a text mixing English and
Russian, checked with the default languages (our figure only), the
dictionary-load time (a run on an empty text), and the peak memory of each
loomrun run (the worker handles included). Last, a mixed text of ten times
as many words without misspellings, where the time is the cutting into
words and the dictionary lookups, as written and decomposed (NFD: letters
and combining marks, composed again before the lookups).

    python3 bench/spell_bench.py [--loomrun build/bin/loomrun] [--cores N]

--cores N runs loomrun and hunspell on N cores (taskset), loomrun then
using N suggestion threads at most.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

from bench_common import SOURCE_DIR, copy_loomrun, scratch_dir


def read_vocabulary(dic_path, predicate, limit, rng):
    words = []
    with open(dic_path, encoding="utf-8", errors="replace") as f:
        next(f)
        for line in f:
            word = line.split("/", 1)[0].strip()
            if predicate(word):
                words.append(word)
    rng.shuffle(words)
    return words[:limit]


def make_typos(vocabulary, count, alphabet, rng):
    typos = set()
    known = set(vocabulary)
    while len(typos) < count:
        word = rng.choice(vocabulary)
        i = rng.randrange(len(word))
        kind = rng.randrange(4)
        if kind == 0 and len(word) > 3:
            typo = word[:i] + word[i + 1:]
        elif kind == 1 and i + 1 < len(word):
            typo = word[:i] + word[i + 1] + word[i] + word[i + 2:]
        elif kind == 2:
            typo = word[:i] + rng.choice(alphabet) + word[i + 1:]
        else:
            typo = word[:i] + rng.choice(alphabet) + word[i:]
        if typo != word and typo not in known:
            typos.add(typo)
    return sorted(typos)


def make_text(vocabularies, typo_lists, words, rate, rng):
    """`words` words in lines of about twelve, a fraction `rate` of them typos."""
    # A Zipf-like choice among the vocabulary, as in real text.
    lines, line = [], []
    for n in range(words):
        which = n % len(vocabularies)
        if rng.random() < rate:
            word = rng.choice(typo_lists[which])
        else:
            vocabulary = vocabularies[which]
            word = vocabulary[min(int(rng.paretovariate(1.1)) - 1, len(vocabulary) - 1)]
        line.append(word)
        if len(line) >= 12:
            lines.append(" ".join(line) + ".")
            line = []
    if line:
        lines.append(" ".join(line) + ".")
    return "\n".join(lines) + "\n"


def run_measured(argv, stdin_path=None, cores=None):
    """Runs to the end; returns (seconds, peak RSS in MiB, stdout bytes). A failed
    run ends the script."""
    if cores:
        argv = ["taskset", "-c", "0-%d" % (cores - 1)] + argv
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    with tempfile.TemporaryFile() as out:
        start = time.monotonic()
        process = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.monotonic() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        error = process.stderr.read()
        process.stderr.close()
        out.seek(0)
        output = out.read()
    if stdin_path:
        stdin.close()
    if process.returncode != 0:
        sys.stderr.write(error.decode(errors="replace"))
        raise SystemExit("%s ended with %d" % (argv[0], process.returncode))
    return elapsed, usage.ru_maxrss / 1024.0, output


def loomrun_words(output):
    """Distinct misspelt word -> its suggestions."""
    return {record["word"]: record["suggestions"]
            for record in json.loads(output.decode("utf-8"))}


def hunspell_words(output):
    """Distinct misspelt word -> its suggestions, from `hunspell -a` output."""
    found = {}
    for line in output.decode("utf-8", errors="replace").splitlines():
        if line.startswith("& "):
            head, suggestions = line.split(": ", 1)
            found[head.split(" ")[1]] = suggestions.split(", ")
        elif line.startswith("# "):
            found[line.split(" ")[1]] = []
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    default_build = os.environ.get("LOOMRUN_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
    parser.add_argument("--loomrun", default=os.path.join(default_build, "bin", "loomrun"))
    parser.add_argument("--hunspell", default=shutil.which("hunspell") or "hunspell")
    parser.add_argument("--dictionaries", default="/usr/share/hunspell",
                        help="folder holding en_US.aff/.dic and ru_RU.aff/.dic")
    parser.add_argument("--words", type=int, default=200000)
    parser.add_argument("--typos", type=int, default=300)
    parser.add_argument("--cores", type=int, default=0)
    parser.add_argument("--seed", type=int, default=20261222)
    parser.add_argument("--skip-hunspell", action="store_true")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    with scratch_dir("loomrun-spell-bench-") as work:
        # A suite tree holding only the dictionaries, as loomrun expects them.
        suite = os.path.join(work, "suite")
        for language in ("en_US", "ru_RU"):
            folder = os.path.join(suite, "dictionaries", language)
            os.makedirs(folder)
            for extension in (".aff", ".dic"):
                os.symlink(os.path.join(args.dictionaries, language + extension),
                           os.path.join(folder, language + extension))
        loomrun = copy_loomrun(args.loomrun, os.path.join(work, "exe"))

        english = read_vocabulary(os.path.join(args.dictionaries, "en_US.dic"),
                                  lambda w: w.isascii() and w.isalpha() and w.islower()
                                  and 3 <= len(w) <= 10, 6000, rng)
        russian = read_vocabulary(os.path.join(args.dictionaries, "ru_RU.dic"),
                                  lambda w: w.isalpha() and w.islower() and 3 <= len(w) <= 12
                                  and all("\u0430" <= c <= "\u044f" or c == "\u0451" for c in w),
                                  6000, rng)
        english_typos = make_typos(english, args.typos, "abcdefghijklmnopqrstuvwxyz", rng)
        russian_typos = make_typos(russian, args.typos,
                                   "".join(chr(c) for c in range(0x430, 0x450)), rng)

        english_text = os.path.join(work, "english.txt")
        with open(english_text, "w", encoding="utf-8") as f:
            f.write(make_text([english], [english_typos], args.words, 0.02, rng))
        mixed_text = os.path.join(work, "mixed.txt")
        with open(mixed_text, "w", encoding="utf-8") as f:
            f.write(make_text([english, russian], [english_typos, russian_typos], args.words,
                              0.02, rng))
        empty_text = os.path.join(work, "empty.txt")
        open(empty_text, "w").close()

        cores = args.cores or len(os.sched_getaffinity(0))
        print("cores: %d   words: %d   distinct typos per language: %d"
              % (cores, args.words, args.typos))

        def check(path, *options):
            return run_measured([loomrun, "-grammar_check", "-i", path, "-editor_path", suite,
                                 *options], cores=args.cores)

        load_en = min(check(empty_text, "-grammar_lang", "en_US")[0] for _ in range(3))
        load_both = min(check(empty_text)[0] for _ in range(3))
        print("dictionary load (whole run on an empty text): en_US %.3f s, en_US + ru_RU %.3f s"
              % (load_en, load_both))

        ours, ours_memory, output = check(english_text, "-grammar_lang", "en_US")
        our_words = loomrun_words(output)
        print("loomrun -grammar_check -grammar_lang en_US: %.2f s, %d distinct misspelt, "
              "peak memory %.0f MiB" % (ours, len(our_words), ours_memory))
        if not args.skip_hunspell:
            theirs, theirs_memory, output = run_measured(
                [args.hunspell, "-d", os.path.join(suite, "dictionaries", "en_US", "en_US"), "-a"],
                stdin_path=english_text, cores=args.cores)
            their_words = hunspell_words(output)
            print("hunspell -d en_US -a: %.2f s, %d distinct misspelt, peak memory %.0f MiB"
                  % (theirs, len(their_words), theirs_memory))
            print("ratio (hunspell / loomrun): %.1fx" % (theirs / ours))
            if our_words.keys() != their_words.keys():
                print("distinct misspelt words differ: only loomrun %d, only hunspell %d"
                      % (len(our_words.keys() - their_words.keys()),
                         len(their_words.keys() - our_words.keys())))
            same = sum(1 for word, suggestions in our_words.items()
                       if their_words.get(word) == suggestions)
            print("suggestions identical to hunspell's for %d of %d words" % (same, len(our_words)))

        mixed, mixed_memory, output = check(mixed_text)
        print("mixed English/Russian, default languages: %.2f s, %d distinct misspelt, "
              "peak memory %.0f MiB" % (mixed, len(loomrun_words(output)), mixed_memory))

        # Made last: the runs before it would count this process's memory,
        # which a child has until it starts loomrun, in their peak.
        clean = make_text([english, russian], [english_typos, russian_typos], 10 * args.words,
                          0.0, rng)
        clean_text = os.path.join(work, "clean.txt")
        with open(clean_text, "w", encoding="utf-8") as f:
            f.write(clean)
        decomposed_text = os.path.join(work, "decomposed.txt")
        with open(decomposed_text, "w", encoding="utf-8") as f:
            f.write(unicodedata.normalize("NFD", clean))
        for name, path in (("as written", clean_text), ("decomposed", decomposed_text)):
            runs = [check(path) for _ in range(3)]
            print("%d words without misspellings, %s: %.2f s (best of 3, dictionary load "
                  "included), %d reported" % (10 * args.words, name, min(r[0] for r in runs),
                                             len(json.loads(runs[0][2].decode("utf-8")))))


if __name__ == "__main__":
    main()
