"""Start to first frame of `run_tui()` with 10,000 items in the store, in a tmux pane (from the
call until the first frame shows on the pane), against `VeskDb.list_boards(0, 10000)`, reading
the same 10,000 rows, in the same run.

Prints the median of each and the ratio start-to-frame / list."""

import os
import pathlib
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from tui_pane import BUILD_DIR, TuiPane  # noqa: E402

sys.path.insert(0, str(BUILD_DIR / "python"))
import _vesk  # noqa: E402
from bench_result import bench_result  # noqa: E402

ITEMS = 10_000
ROUNDS = int(os.environ.get("VESK_BENCH_ROUNDS", 10))
TYPES = [_vesk.PyBoardDataType.Todo, _vesk.PyBoardDataType.Note, _vesk.PyBoardDataType.Thought]
CONTENT = "Meeting **notes** with a [link](https://example.com) and `code`, due 2025-03-10.\n\n- one\n- two"


def first_frame_seconds(home, workdir):
    pane = TuiPane(workdir, home)
    try:
        # Read as often as tmux answers: the reading interval adds to the figure.
        pane.wait_for(lambda screen: "Quick add" in screen, timeout=60, interval=0)
        seen = time.monotonic()
        return seen - pane.call_time
    finally:
        pane.close()


def main():
    with tempfile.TemporaryDirectory() as scratch:
        home = pathlib.Path(scratch)
        os.environ["HOME"] = str(home)
        db = _vesk.VeskDb()
        for i in range(ITEMS):
            db.create_board(f"Item {i}", CONTENT, TYPES[i % len(TYPES)])

        listing = []
        for _ in range(ROUNDS):
            start = time.perf_counter()
            rows = db.list_boards(0, ITEMS)
            listing.append(time.perf_counter() - start)
        assert len(rows) == ITEMS
        del db

        frames = [first_frame_seconds(home, pathlib.Path(tempfile.mkdtemp(dir=scratch)))
                  for _ in range(ROUNDS)]

    list_ms = statistics.median(listing) * 1000
    frame_ms = statistics.median(frames) * 1000
    print(f"run_tui start to first frame, {ITEMS} items: {frame_ms:.1f} ms "
          f"(VeskDb.list_boards(0, {ITEMS}): {list_ms:.1f} ms) ratio {frame_ms / list_ms:.2f}x "
          f"(median of {ROUNDS})")
    # No slower than a person notices: a tenth of a second.
    bench_result(f"run_tui start to first frame, {ITEMS} items", f"{frame_ms:.1f} ms", "< 100 ms",
                 frame_ms < 100)


if __name__ == "__main__":
    main()
