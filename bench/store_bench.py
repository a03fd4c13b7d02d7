"""VeskDb against Python's own sqlite3 module running the same statements on an identical file
with the same connection settings (foreign keys on, 5 s busy time-out, one commit per write).

Prints, per operation, the median time of one call on each side and the ratio VeskDb / sqlite3.
"""

import os
import pathlib
import random
import shutil
import sqlite3
import statistics
import sys
import tempfile
import time
import uuid

BUILD_DIR = pathlib.Path(os.environ.get("VESK_BUILD_DIR", pathlib.Path(__file__).parent.parent / "build"))
sys.path.insert(0, str(BUILD_DIR / "python"))
import _vesk  # noqa: E402
from bench_result import bench_result  # noqa: E402

CREATES = 2_000
ITEMS = 10_000
ROUNDS = int(os.environ.get("VESK_BENCH_ROUNDS", 30))
TYPES = ["Todo", "Thought", "Note", "Diary", "Clip", "Image", "Link", "Word", "Video", "Audio",
         "Prompt", "Feed", "Book", "Paper", "Transaction", "Quote", "Group", "Other"]
STATUSES = ["Todo", "Doing", "Done", "Archived"]
WORDS = ("market report garden letter Straße café meeting review draft budget travel Ärger "
         "project river window photo recipe book paper quote music idea plan ticket").split()


def connect(path):
    """The store's connection settings: autocommit, foreign keys on, 5 s busy time-out."""
    connection = sqlite3.connect(path, timeout=5.0, isolation_level=None)
    connection.execute("PRAGMA foreign_keys = ON")
    return connection


class Statements:
    """The statements the store runs, built from the table's own column order."""

    def __init__(self, connection):
        self.columns = [row[1] for row in connection.execute("PRAGMA table_info(board_data)")]
        qualified = ", ".join("board_data." + c for c in self.columns)
        self.select = f"SELECT {qualified} FROM board_data"
        self.insert_columns = [c for c in self.columns if c in {
            "id", "type_name", "content", "title", "created_at", "updated_at", "status",
            "start_time", "due_time", "done_time", "pin", "favo", "goal_type", "share"}]
        self.insert = (f"INSERT INTO board_data ({', '.join(self.insert_columns)}) VALUES "
                       f"({', '.join('?' for _ in self.insert_columns)}) "
                       f"RETURNING {', '.join(self.columns)}")
        self.find = self.select + " WHERE board_data.id = ? LIMIT ?"
        self.page = self.select + " ORDER BY board_data.{} {} LIMIT ? OFFSET ?"

    def new_row(self, title, content, now):
        values = {"id": str(uuid.uuid4()), "type_name": "Todo", "content": content, "title": title,
                  "created_at": now, "updated_at": now, "status": "Todo",
                  "start_time": now + 7200, "due_time": now + 7200, "done_time": None,
                  "pin": 0, "favo": 0, "goal_type": None, "share": 0}
        return [values[c] for c in self.insert_columns]


def text(rng, words):
    return " ".join(rng.choice(WORDS) for _ in range(words))


def fill(path, statements, count):
    """`count` varied items in one transaction, created one second apart."""
    rng = random.Random(7)
    connection = connect(path)
    connection.execute("BEGIN")
    for i in range(count):
        row = statements.new_row(text(rng, 4).capitalize(), text(rng, 40), 1_600_000_000 + i)
        values = dict(zip(statements.insert_columns, row))
        values["type_name"] = rng.choice(TYPES)
        values["status"] = rng.choice(STATUSES)
        values["updated_at"] += rng.randrange(1_000_000)
        connection.execute(statements.insert.split(" RETURNING")[0],
                           [values[c] for c in statements.insert_columns])
    connection.execute("COMMIT")
    connection.close()


def medians_ns(ours, theirs, rounds):
    """Median time of one call of each; the two alternate so that load on the machine
    falls on both alike."""
    times = ([], [])
    for _ in range(rounds):
        for call, spent in zip((ours, theirs), times):
            start = time.perf_counter_ns()
            call()
            spent.append(time.perf_counter_ns() - start)
    return statistics.median(times[0]), statistics.median(times[1])


def report(name, medians):
    ours, theirs = medians
    ratio = ours / theirs
    print(f"{name:<28} {ours / 1e3:>10.1f} µs {theirs / 1e3:>10.1f} µs {ratio:>7.2f}")
    return ratio


def main():
    work = pathlib.Path(tempfile.mkdtemp(prefix="vesk-bench-"))
    try:
        ours_path, theirs_path = work / "ours.db", work / "theirs.db"
        _vesk.VeskDb(str(ours_path))  # creates the schema
        shutil.copyfile(ours_path, theirs_path)
        db = _vesk.VeskDb(str(ours_path))
        connection = connect(theirs_path)
        statements = Statements(connection)
        results = []

        print(f"{'operation':<28} {'VeskDb':>13} {'sqlite3':>13} {'ratio':>7}")
        rng = random.Random(1)
        titles = [(text(rng, 4), text(rng, 40)) for _ in range(CREATES)]
        ours_titles, theirs_titles = iter(titles), iter(titles)
        results.append(report(f"create_board ({CREATES})", medians_ns(
            lambda: db.create_board(*next(ours_titles)),
            lambda: connection.execute(statements.insert, statements.new_row(
                *next(theirs_titles), int(time.time()))).fetchone(),
            CREATES)))
        del db
        connection.close()

        # Reads run on two identical files of ITEMS items.
        ours_path.unlink()
        _vesk.VeskDb(str(ours_path))
        fill(ours_path, statements, ITEMS)
        shutil.copyfile(ours_path, theirs_path)
        db = _vesk.VeskDb(str(ours_path))
        connection = connect(theirs_path)
        ids = [row[0] for row in connection.execute("SELECT id FROM board_data")]
        random.Random(3).shuffle(ids)

        for field in ["updated_at", "created_at", "id", "title"]:
            results.append(report(f"list_boards by {field}", medians_ns(
                lambda: db.list_boards(0, 20, None, field, "desc"),
                lambda: connection.execute(statements.page.format(field, "DESC"), (20, 0)).fetchall(),
                ROUNDS)))

        ours_ids, theirs_ids = iter(ids), iter(ids)
        results.append(report("get_board", medians_ns(
            lambda: db.get_board(next(ours_ids)),
            lambda: connection.execute(statements.find, (next(theirs_ids), 1)).fetchone(),
            ROUNDS * 10)))

        scan = ("SELECT board_data.id, board_data.title, board_data.content, board_data.type_name, "
                "board_data.status, board_data.created_at, board_data.updated_at FROM board_data "
                "ORDER BY board_data.created_at DESC")

        def python_search(query):
            query = query.lower()
            return [r for r in connection.execute(scan).fetchall()
                    if query in r[1].lower() or query in r[2].lower()]

        for query in ["Straße", "no such text"]:
            assert len(db.search_boards(query)) == len(python_search(query))
            results.append(report(f"search_boards {query!r}", medians_ns(
                lambda: db.search_boards(query), lambda: python_search(query), ROUNDS)))

        def python_stats():
            rows = connection.execute("SELECT board_data.type_name, board_data.status FROM board_data "
                                      "ORDER BY board_data.created_at DESC").fetchall()
            by_type, by_status = {}, {}
            for type_name, status in rows:
                by_type[type_name] = by_type.get(type_name, 0) + 1
                by_status[status] = by_status.get(status, 0) + 1
            return {"total": len(rows), "by_type": by_type, "by_status": by_status}

        assert db.get_stats() == python_stats()
        results.append(report("get_stats", medians_ns(db.get_stats, python_stats, ROUNDS)))

        print(f"worst ratio {max(results):.2f} (target 1.20)")
        bench_result("store: worst VeskDb / sqlite3 call", f"{max(results):.2f}x", "<= 1.2x",
                     max(results) <= 1.2)

        # A whole page of ITEMS: each row becomes an object, against sqlite3's tuples of the
        # same rows, once of the seven columns list_boards shows, once of whole rows.
        shown = ("SELECT board_data.id, board_data.title, board_data.content, board_data.type_name, "
                 "board_data.status, board_data.created_at, board_data.updated_at FROM board_data "
                 "ORDER BY board_data.updated_at DESC LIMIT ? OFFSET ?")
        assert len(db.list_boards(0, ITEMS)) == ITEMS
        for name, query in [("shown columns", shown),
                            ("whole rows", statements.page.format("updated_at", "DESC"))]:
            ratio = report(f"list_boards(0, {ITEMS}) vs {name}", medians_ns(
                lambda: db.list_boards(0, ITEMS),
                lambda: connection.execute(query, (ITEMS, 0)).fetchall(), ROUNDS))
            bench_result(f"store: list_boards(0, {ITEMS}) / sqlite3 {name}", f"{ratio:.2f}x",
                         "<= 0.6x", ratio <= 0.6)
        print("(target for a page of every item 0.60)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
