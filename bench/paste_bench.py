"""A 30,000-character paste into content writing with the preview shown, in a tmux pane (from
the paste until the frame shows its last line), against the same text stored in the item and
opened for writing (from the key until the frame shows its first line), in the same run. Each
starts with one tmux command: paste-buffer (the text already loaded) or send-keys.

Prints the median of each and the ratio paste / open (target: at most 2x)."""

import os
import pathlib
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from tui_pane import BUILD_DIR, TuiPane  # noqa: E402
from bench_result import bench_result  # noqa: E402

sys.path.insert(0, str(BUILD_DIR / "python"))
import _vesk  # noqa: E402

ROUNDS = int(os.environ.get("VESK_BENCH_ROUNDS", 5))
LINE = "Line {:04d}: a sentence of **prose** with `code` and a [link](https://example.com)."


def text_of(size):
    lines = []
    while sum(len(line) + 1 for line in lines) < size:
        lines.append(LINE.format(len(lines)))
    return lines


def leave_writing(pane):
    pane.keys("Escape")
    screen = pane.wait_for(lambda s: "Content Editor" not in s or "unsaved changes" in s)
    if "unsaved changes" in screen:
        pane.type("n")  # the paste is thrown away, the item stays as stored
        pane.wait_for(lambda s: "Content Editor" not in s)


def measure(pane, lines, paste):
    buffer = pane.dir / "bench-buffer"
    times = []
    for _ in range(ROUNDS):
        if paste:
            pane.type("i")
            pane.wait_for("Content Editor")
            buffer.write_text("\n".join(lines))
            pane.tmux("load-buffer", "-b", "bench", str(buffer))
            start = time.monotonic()
            pane.tmux("paste-buffer", "-p", "-b", "bench")
            pane.wait_for(lines[-1][:10], timeout=120, interval=0)
        else:
            start = time.monotonic()
            pane.type("i")
            pane.wait_for(lambda s: "Content Editor" in s and lines[0][:10] in s, timeout=120, interval=0)
        times.append(time.monotonic() - start)
        leave_writing(pane)
    return statistics.median(times) * 1000


def main():
    lines = text_of(30_000)
    with tempfile.TemporaryDirectory() as scratch:
        home = pathlib.Path(scratch)
        os.environ["HOME"] = str(home)
        db = _vesk.VeskDb()
        db.create_board("Empty", "", _vesk.PyBoardDataType.Todo)
        results = {}
        for name, content, paste in (("open", "\n".join(lines), False), ("paste", "", True)):
            for item in db.list_boards(0, 10):
                db.delete_board(item.id)
            db.create_board(name, content, _vesk.PyBoardDataType.Todo)
            pane = TuiPane(pathlib.Path(tempfile.mkdtemp(dir=scratch)), home)
            try:
                pane.wait_for(name)
                results[name] = measure(pane, lines, paste)
            finally:
                pane.close()
        del db

    chars = len("\n".join(lines))
    print(f"paste of {chars} characters into content writing, preview shown: "
          f"{results['paste']:.1f} ms until the frame shows it "
          f"(the same text opened for writing: {results['open']:.1f} ms) "
          f"ratio {results['paste'] / results['open']:.2f}x (target at most 2x; median of {ROUNDS})")
    ratio = results["paste"] / results["open"]
    bench_result(f"paste: {chars} characters / opening them", f"{ratio:.2f}x", "<= 2x", ratio <= 2)


if __name__ == "__main__":
    main()
