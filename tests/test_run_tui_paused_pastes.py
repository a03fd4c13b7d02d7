"""A paste that a slow link pauses, in a real terminal (tmux panes over scratch homes): however many
pauses, of 1.5 s or 3 s, fall wherever they fall (inside a character, between CR and LF, inside
either marker), the writing screen and the quick-add line get what the same paste gives in one
write, and nothing of it acts as a key. Each schedule runs in a pane of its own, all at once.

The cuts are random with a fixed seed, with the places each kind of cut must reach added. One cut
is left out as the decoder reads it otherwise on purpose (see its tests): right after the 7-bit
start marker's ESC (that ESC is the Esc key then)."""

import random
import time
from concurrent.futures import ThreadPoolExecutor

import _vesk
from test_run_tui import EMPTY_TODO, block_texts
from tui_pane import TuiPane

START, END = b"\x1b[200~", b"\x1b[201~"
# Characters of two, three and four bytes, an emoji with its skin tone, a CR LF, and the keys
# that on the list delete (d y) or edit (e).
TEXT = "Xü👍🏽Y\r\nc€ dy end".encode()
PASTE = START + TEXT + END
PASTED = "Xü👍🏽Y\nc€ dy end"
INSIDE_A_CHARACTER = PASTE.index("ü".encode()) + 1
BETWEEN_CR_AND_LF = PASTE.index(b"\r\n") + 1
INSIDE_THE_START_MARKER = 3
INSIDE_THE_END_MARKER = len(PASTE) - 3
# The first piece after the first pause is one key: X alone.
AROUND_ONE_KEY = [len(START), len(START) + 1]


def cuts_of(count, needed, seed):
    """`count` cuts at random positions with a fixed seed, the `needed` ones among them."""
    draw = random.Random(seed)
    cuts = set(needed)
    while len(cuts) < count:
        cuts.add(draw.randrange(2, len(PASTE)))
    return sorted(cuts)


# (name, cuts, pause between the pieces in seconds)
SCHEDULES = [
    ("one write", [], 0),
    ("2 pauses of 1.5 s", [INSIDE_A_CHARACTER, BETWEEN_CR_AND_LF], 1.5),
    ("5 pauses of 1.5 s",
     cuts_of(5, [*AROUND_ONE_KEY, INSIDE_A_CHARACTER, BETWEEN_CR_AND_LF, INSIDE_THE_END_MARKER],
             5), 1.5),
    ("10 pauses of 1.5 s",
     cuts_of(10, [INSIDE_A_CHARACTER, BETWEEN_CR_AND_LF, INSIDE_THE_END_MARKER], 10), 1.5),
    ("2 pauses of 3 s", [INSIDE_THE_START_MARKER, INSIDE_A_CHARACTER + 3], 3.0),
]


def send_paused(pane, cuts, pause):
    """The paste in a write for each piece, `pause` seconds apart, as a slow link delivers it."""
    bounds = [0, *cuts, len(PASTE)]
    for i, (start, end) in enumerate(zip(bounds, bounds[1:])):
        if i:
            time.sleep(pause)
        pane.tmux("send-keys", "-H", *(f"{byte:02x}" for byte in PASTE[start:end]))


class Run:
    """One run of the program on a home of its own, with these items stored first."""

    def __init__(self, folder, titles):
        self.home = folder / "home"
        self.home.mkdir(parents=True)
        self.db = _vesk.VeskDb(str(self.home / ".config" / "vesk" / "vesk.db"))
        for title in titles:
            self.db.create_board(title=title, content="")
        self.pane = TuiPane(folder, self.home)
        self.pane.wait_for(titles[-1] if titles else EMPTY_TODO)

    def items(self):
        return {item.title: item.content for item in self.db.list_boards(0, 100)}


def paste_with_pauses(folder, cuts, pause, titles, open_field, keep):
    """Stores `titles`, types the key of `open_field` and waits for its answer, pastes with
    pauses, presses the key of `keep` and waits for its answer; returns the items stored then."""
    run = Run(folder, titles)
    try:
        run.pane.type(open_field[0])
        run.pane.wait_for(open_field[1])
        send_paused(run.pane, cuts, pause)
        run.pane.wait_for("dy end")
        run.pane.keys(keep[0])
        run.pane.wait_for(keep[1])
        return run.items()
    finally:
        run.pane.close()


def write_with_pauses(folder, cuts, pause):
    return paste_with_pauses(folder, cuts, pause, ["Note"], ("i", "Content Editor"),
                             ("C-s", "Updated item: Note"))


def quick_add_with_pauses(folder, cuts, pause):
    return paste_with_pauses(folder, cuts, pause, ["one", "two", "three"],
                             ("/", "Quick Add focused"), ("Enter", "Added: "))


def each_schedule(tmp_path, paste_into):
    with ThreadPoolExecutor(len(SCHEDULES)) as pool:
        runs = {name: pool.submit(paste_into, tmp_path / str(i), cuts, pause)
                for i, (name, cuts, pause) in enumerate(SCHEDULES)}
        return {name: run.result() for name, run in runs.items()}


def test_a_paste_paused_anywhere_is_written_as_in_one_write(tmp_path):
    items = each_schedule(tmp_path, write_with_pauses)
    assert block_texts(items["one write"]["Note"]) == [PASTED]
    for name, got in items.items():
        assert got == items["one write"], name


def test_a_paste_paused_anywhere_is_quick_added_as_in_one_write_and_acts_as_no_key(tmp_path):
    items = each_schedule(tmp_path, quick_add_with_pauses)
    assert set(items["one write"]) == {"one", "two", "three", PASTED.replace("\n", " ")}
    for name, got in items.items():
        assert got == items["one write"], name
