"""`run_tui()` on a board of 10,000 items while another program commits a change every 100 ms,
in a tmux pane: the run's CPU share (its process, over a writing spell without keys) and how
long a key takes to show (Right and Left switching tabs, from the key to its status text on the pane),
against the same key round with nobody writing, in the same run; on a board of short items and on
one of long notes. Then the same key round while another program holds the board
(`BEGIN EXCLUSIVE`) throughout.

Targets: at most 5% of a core, and every key within 50 ms, the board held or not."""

import contextlib
import os
import pathlib
import random
import sqlite3
import statistics
import sys
import tempfile
import threading
import time
import uuid

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from tui_pane import BUILD_DIR, TuiPane  # noqa: E402

sys.path.insert(0, str(BUILD_DIR / "python"))
import _vesk  # noqa: E402
from bench_result import bench_result  # noqa: E402

ITEMS = 10_000
WRITE_EVERY = 0.1
SPELL = float(os.environ.get("VESK_BENCH_SECONDS", 10))
KEYS = int(os.environ.get("VESK_BENCH_ROUNDS", 40))
CONTENT = "Meeting **notes** with a [link](https://example.com) and `code`.\n\n- one\n- two"
LONG_CONTENT = "A longer meeting note, paragraph after paragraph.\n\n" * 200
TYPES = ["Todo", "Note", "Thought"]
TICKS = os.sysconf("SC_CLK_TCK")


def fill(db_path, content):
    now = int(time.time())
    with sqlite3.connect(db_path) as connection:
        connection.executemany(
            "INSERT INTO board_data (id, type_name, content, title, created_at, updated_at, "
            "status, start_time, pin, favo, share) VALUES (?, ?, ?, ?, ?, ?, 'Todo', ?, 0, 0, 0)",
            [(str(uuid.uuid4()), TYPES[i % len(TYPES)], content, f"Item {i}", now - i, now - i,
              now) for i in range(ITEMS)])
    return [row[0] for row in sqlite3.connect(db_path).execute("SELECT id FROM board_data")]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def key_round(pane):
    """Milliseconds from each key to its answer on the pane."""
    times = []
    for i in range(KEYS):
        key, answer = ("Right", "Switched to 思考") if i % 2 == 0 else ("Left", "Switched to 待办")
        start = time.monotonic()
        pane.keys(key)
        pane.wait_for(answer, timeout=30, interval=0)
        times.append((time.monotonic() - start) * 1000)
    return times


def writer(db_path, ids, stop):
    connection = sqlite3.connect(db_path, isolation_level=None)
    n = 0
    while not stop.wait(WRITE_EVERY):
        n += 1
        connection.execute("UPDATE board_data SET title = ?, updated_at = ? WHERE id = ?",
                           (f"Written {n}", int(time.time()) + n, random.choice(ids)))
    connection.close()
    return n


@contextlib.contextmanager
def running_board(content):
    """A run on a fresh board of ITEMS items of `content`, once the tabs are loaded: the board's
    path, its ids and the pane."""
    with tempfile.TemporaryDirectory() as scratch:
        home = pathlib.Path(scratch)
        os.environ["HOME"] = str(home)
        _vesk.VeskDb()  # makes the file and its schema
        db_path = home / ".config" / "vesk" / "vesk.db"
        ids = fill(db_path, content)

        pane = TuiPane(pathlib.Path(tempfile.mkdtemp(dir=scratch)), home)
        try:
            pane.wait_for("Item 0", timeout=60)
            # The first switch of the run loads what the tabs show; it is not counted.
            pane.keys("Right")
            pane.wait_for("Switched to", timeout=30)
            pane.keys("Left")
            pane.wait_for("Switched to 待办", timeout=30)
            yield db_path, ids, pane
        finally:
            pane.close()


def measure(content):
    """The run's CPU share without and with the writer, and the key times quiet and busy, on a
    board of ITEMS items of `content`."""
    with running_board(content) as (db_path, ids, pane):
        quiet = key_round(pane)
        cpu_before, wall_before = cpu_seconds(pane.pid), time.monotonic()
        time.sleep(SPELL / 2)
        idle = (cpu_seconds(pane.pid) - cpu_before) / (time.monotonic() - wall_before) * 100

        stop = threading.Event()
        thread = threading.Thread(target=writer, args=(db_path, ids, stop))
        thread.start()
        # The keys cost what they cost with or without a writer: the share is the writer's
        # spell alone, the keys are timed after it, the writer still going.
        cpu_before, wall_before = cpu_seconds(pane.pid), time.monotonic()
        time.sleep(SPELL)
        share = (cpu_seconds(pane.pid) - cpu_before) / (time.monotonic() - wall_before) * 100
        busy = key_round(pane)
        stop.set()
        thread.join()
    return share, idle, quiet, busy


def measure_held(content):
    """The key times while another program holds the board, on a board of ITEMS items."""
    with running_board(content) as (db_path, _, pane):
        holder = sqlite3.connect(db_path, isolation_level=None)
        try:
            holder.execute("BEGIN EXCLUSIVE")
            held = key_round(pane)
            holder.execute("COMMIT")
        finally:
            holder.close()
    return held


def report(board, share, idle, quiet, busy):
    quiet_ms, busy_ms, worst_ms = statistics.median(quiet), statistics.median(busy), max(busy)
    print(f"writer every {WRITE_EVERY * 1000:.0f} ms, {board}: run's CPU {share:.1f}% of a "
          f"core (nobody writing: {idle:.1f}%); key median {busy_ms:.1f} ms (quiet {quiet_ms:.1f} "
          f"ms, ratio {busy_ms / quiet_ms:.2f}x), slowest {worst_ms:.1f} ms ({KEYS} keys each)")
    bench_result(f"CPU share, writer every 100 ms, {board}", f"{share:.1f}%", "<= 5%", share <= 5)
    bench_result(f"slowest key, writer every 100 ms, {board}", f"{worst_ms:.1f} ms",
                 "<= 50 ms", worst_ms <= 50)


def main():
    report(f"{ITEMS} items", *measure(CONTENT))
    # Rows too long for one page each: every look at the rows reads the whole file.
    report(f"{ITEMS} notes of {len(LONG_CONTENT) // 1000} KB", *measure(LONG_CONTENT))
    held = measure_held(CONTENT)
    print(f"board held by another program, {ITEMS} items: key median "
          f"{statistics.median(held):.1f} ms, slowest {max(held):.1f} ms ({KEYS} keys)")
    bench_result(f"slowest key, board held by another program, {ITEMS} items",
                 f"{max(held):.1f} ms", "<= 50 ms", max(held) <= 50)


if __name__ == "__main__":
    main()
