"""A whole Python process reading 10,000 items, against Taskwarrior exporting 10,000 tasks of the
same text, side by side in one run:

    /usr/bin/python3 -c "import _vesk; _vesk.VeskDb(path).list_boards(0, 10000)"
    task export

Both read files that their own program wrote (the board through VeskDb's schema, the tasks through
`task import`) in one temporary folder. The runs alternate so that load on the machine falls on
both alike. Prints the median wall time and peak resident memory of each, their ratios, and what
`import _vesk` costs over `python3 -c pass`.
"""

import datetime
import json
import os
import pathlib
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

BUILD_DIR = pathlib.Path(os.environ.get("VESK_BUILD_DIR", pathlib.Path(__file__).parent.parent / "build"))
MODULE_DIR = BUILD_DIR / "python"
sys.path.insert(0, str(MODULE_DIR))
import _vesk  # noqa: E402
from bench_result import bench_result  # noqa: E402

PYTHON = "/usr/bin/python3"
ITEMS = 10_000
ROUNDS = int(os.environ.get("VESK_BENCH_ROUNDS", 15))
TYPES = ["Todo", "Thought", "Note", "Diary", "Link", "Quote"]
STATUSES = ["Todo", "Doing", "Done", "Archived"]
WORDS = ("market report garden letter Straße café meeting review draft budget travel Ärger "
         "project river window photo recipe book paper quote music idea plan ticket").split()


def items():
    """(id, title, content, type, status, created, updated) of ITEMS varied items."""
    rng = random.Random(7)
    for i in range(ITEMS):
        created = 1_600_000_000 + 60 * i
        yield (str(uuid.UUID(int=rng.getrandbits(128), version=4)),
               " ".join(rng.choice(WORDS) for _ in range(4)).capitalize(),
               " ".join(rng.choice(WORDS) for _ in range(12)),
               rng.choice(TYPES), rng.choice(STATUSES), created, created + rng.randrange(86_400))


def make_board(path):
    _vesk.VeskDb(str(path))  # the schema, as the module makes it
    connection = sqlite3.connect(path)
    connection.executemany(
        "INSERT INTO board_data (id, title, content, type_name, status, created_at, updated_at, "
        "pin, favo, share) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, 0)", items())
    connection.commit()
    connection.close()


def make_tasks(folder):
    """The same items as pending tasks, the title and content in one description (the peer's
    cheapest form of the same text), written by `task import`. Returns the environment."""
    (folder / "data").mkdir()
    (folder / "taskrc").write_text(f"data.location={folder / 'data'}\nconfirmation=off\n"
                                   "verbose=nothing\nhooks=off\n")
    stamp = lambda seconds: datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime(
        "%Y%m%dT%H%M%SZ")
    tasks = [{"uuid": id_, "status": "pending", "description": f"{title}: {content}",
              "entry": stamp(created), "modified": stamp(updated)}
             for id_, title, content, _, _, created, updated in items()]
    (folder / "tasks.json").write_text(json.dumps(tasks))
    env = dict(os.environ, TASKRC=str(folder / "taskrc"))
    subprocess.run(["task", "import", str(folder / "tasks.json")], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    exported = subprocess.run(["task", "export"], env=env, check=True, capture_output=True).stdout
    assert len(json.loads(exported)) == ITEMS
    return env


def run(args, env, report):
    """Wall seconds and peak resident kilobytes of one process. GNU time starts it: a process
    forked from this large one would count this one's peak as its own."""
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(report), *args], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    return seconds, int(report.read_text().split()[-1])


def medians(commands, report):
    """Median seconds and peak kilobytes per named command, the commands taking turns."""
    runs = {name: [] for name in commands}
    for _ in range(ROUNDS):
        for name, (args, env) in commands.items():
            runs[name].append(run(args, env, report))
    return {name: (statistics.median(s for s, _ in r), statistics.median(k for _, k in r))
            for name, r in runs.items()}


def main():
    work = pathlib.Path(tempfile.mkdtemp(prefix="vesk-process-bench-"))
    try:
        board = work / "board.db"
        make_board(board)
        task_env = make_tasks(work)
        python_env = dict(os.environ, PYTHONPATH=str(MODULE_DIR))
        read = f"import _vesk; _vesk.VeskDb({str(board)!r}).list_boards(0, {ITEMS})"
        check = f"import _vesk; assert len(_vesk.VeskDb({str(board)!r}).list_boards(0, {ITEMS})) == {ITEMS}"
        subprocess.run([PYTHON, "-c", check], env=python_env, check=True)

        figures = medians({
            "read": ([PYTHON, "-c", read], python_env),
            "task export": (["task", "export"], task_env),
            "import": ([PYTHON, "-c", "import _vesk"], python_env),
            "pass": ([PYTHON, "-c", "pass"], python_env),
        }, work / "time-report")
        for name, (seconds, kilobytes) in figures.items():
            print(f"process {name:<12} {seconds * 1e3:8.1f} ms {kilobytes / 1024:7.1f} MB")
        (ours, ours_kb), (peer, peer_kb) = figures["read"], figures["task export"]
        print(f"read {ITEMS} items / task export: time {ours / peer:.2f} (target 0.50), "
              f"peak memory {ours_kb / peer_kb:.2f} (target 1.20) (median of {ROUNDS})")
        bench_result(f"process reading {ITEMS} items: time / task export", f"{ours / peer:.2f}x",
                     "<= 0.5x", ours / peer <= 0.5)
        bench_result(f"process reading {ITEMS} items: peak memory / task export",
                     f"{ours_kb / peer_kb:.2f}x", "<= 1.2x", ours_kb / peer_kb <= 1.2)
        (imported, imported_kb), (bare, bare_kb) = figures["import"], figures["pass"]
        print(f"import _vesk over python3 -c pass: {(imported - bare) * 1e3:.1f} ms, "
              f"{(imported_kb - bare_kb) / 1024:.1f} MB")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
