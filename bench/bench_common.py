"""What the bench scripts share: the built tool and suite tree, a scratch
folder with a fresh copy of loomrun, whole-process timing and peak memory,
and the large document the .docx benches build on both sides.

The scripts run as `python3 bench/<name>.py`, so this module is found beside
them.
"""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(BENCH_DIR)

# The large document: paragraphs of two formatted runs, a "Heading 1"
# paragraph before every HEADING_EVERY-th, and a TABLE_ROWS x TABLE_COLUMNS
# table (every cell filled) after every TABLE_EVERY-th.
PARAGRAPHS = 5000
HEADING_EVERY = 50
TABLE_EVERY = 25
TABLE_ROWS = 10
TABLE_COLUMNS = 5
DOCUMENT_VALUES = dict(paragraphs=PARAGRAPHS, heading_every=HEADING_EVERY,
                       table_every=TABLE_EVERY, rows=TABLE_ROWS, columns=TABLE_COLUMNS)

# The large document built with python-docx in a process of its own, so that
# its time is a whole-process time like the tool's; argv[1] is the output.
PYTHON_DOCX_SCRIPT = r"""
import sys
import docx
from docx.shared import RGBColor
document = docx.Document()
for i in range(%(paragraphs)d):
    if i %% %(heading_every)d == 0:
        document.add_paragraph("Section %%d" %% (i // %(heading_every)d + 1), style="Heading 1")
    p = document.add_paragraph()
    bold = p.add_run("Paragraph %%d: " %% i)
    bold.bold = True
    rest = p.add_run("some italic, coloured text of a typical length for a report.")
    rest.italic = True
    rest.font.color.rgb = RGBColor(0x33, 0x66, 0x99)
    if (i + 1) %% %(table_every)d == 0:
        table = document.add_table(rows=%(rows)d, cols=%(columns)d)
        table.style = "Table Grid"
        for r, row in enumerate(table.rows):
            for c, cell in enumerate(row.cells):
                cell.text = "R%%dC%%d" %% (r, c)
document.save(sys.argv[1])
"""


def document_summary():
    """The large document's shape, as the reports print it."""
    return ("%d headings, %d tables of %dx%d"
            % (PARAGRAPHS // HEADING_EVERY, PARAGRAPHS // TABLE_EVERY, TABLE_ROWS,
               TABLE_COLUMNS))


def write_python_docx_script(path):
    with open(path, "w", encoding="utf-8") as f:
        f.write(PYTHON_DOCX_SCRIPT % DOCUMENT_VALUES)


def bench_argument_parser(description, repeat=3):
    """A parser of the options every bench of the built tool takes: --build
    and --repeat (the best run counts)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build", default=os.environ.get("LOOMRUN_BUILD_DIR", "build"),
                        help="the build directory (with bin/loomrun and the suite tree)")
    parser.add_argument("--repeat", type=int, default=repeat, help="runs of each; the best counts")
    return parser


def parse_docx_bench_arguments(description):
    """The options of the benches that build the large document on both
    sides: those of bench_argument_parser and --python."""
    parser = bench_argument_parser(description)
    parser.add_argument("--python", default="/usr/bin/python3", help="Python with python3-docx")
    return parser.parse_args()


def built_paths(build):
    """loomrun and the suite tree of a build directory (absolute)."""
    build = os.path.abspath(build)
    return (os.path.join(build, "bin", "loomrun"),
            os.path.join(build, "lib", "quillmark-editors"))


def require_built(build):
    """built_paths, or the script ends when either is missing."""
    loomrun, suite = built_paths(build)
    if not os.path.exists(loomrun) or not os.path.isdir(suite):
        sys.exit("no built loomrun or suite tree under %s" % os.path.abspath(build))
    return loomrun, suite


def require_morphex(build):
    """The suite's converter in a build directory, or the script ends when
    it is not built."""
    morphex = os.path.join(built_paths(build)[1], "converter", "morphex")
    if not os.path.exists(morphex):
        sys.exit("not built: %s" % morphex)
    return morphex


def compile_driver(build, source, output):
    """Compiles bench/<source>, a small driver, against the core library of
    the build directory into `output`."""
    library = os.path.join(os.path.abspath(build), "libloomrun_core.a")
    if not os.path.exists(library):
        sys.exit("no libloomrun_core.a under %s" % os.path.abspath(build))
    subprocess.run(["c++", "-O2", "-std=c++20", "-I", os.path.join(SOURCE_DIR, "src"),
                    os.path.join(BENCH_DIR, source), library, "-ldl", "-lpthread", "-o", output],
                   check=True)
    return output


@contextlib.contextmanager
def scratch_dir(prefix="loomrun-bench-"):
    """A fresh temporary folder, removed with everything in it afterwards."""
    path = tempfile.mkdtemp(prefix=prefix)
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


def copy_loomrun(loomrun, exe_dir):
    """A copy of loomrun alone in exe_dir (made here), so that the exe
    directory it prepares is a scratch one; returns the copy's path."""
    os.makedirs(exe_dir)
    copy = os.path.join(exe_dir, "loomrun")
    shutil.copy2(loomrun, copy)
    return copy


def measured(argv, cwd=None):
    """Whole-process seconds, peak resident memory in MiB and standard output
    of one run. The memory is what wait4 reports for that process (with any
    child it waited for), so the script's other children do not count. A
    failed run ends the script with its status and error output."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            errors.seek(0)
            how = ("killed by signal %d" % -process.returncode if process.returncode < 0
                   else "%d" % process.returncode)
            sys.exit("failed (%s): %s\n%s" % (how, " ".join(argv),
                                               errors.read().decode("utf-8", "replace")))
        out.seek(0)
        return elapsed, usage.ru_maxrss / 1024.0, out.read()


def timed(argv, cwd=None):
    """Whole-process seconds of one run; a failed run ends the script with
    its status and error output."""
    return measured(argv, cwd)[0]


def best_time(argv, repeat, cwd=None):
    """The least of `repeat` timed runs."""
    return min(timed(argv, cwd) for _ in range(repeat))


def met(condition):
    """How a report says whether a target is reached."""
    return "met" if condition else "NOT met"


def body_counts(path):
    """Paragraphs and tables of a .docx body, so that two documents compare."""
    with zipfile.ZipFile(path) as package:
        xml = package.read("word/document.xml").decode("utf-8")
    return xml.count("<w:p>") + xml.count("<w:p "), xml.count("<w:tbl>")
