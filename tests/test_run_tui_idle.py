"""`run_tui()` left alone in a tmux pane: the screen is drawn again only when something it shows
changes, and still follows the terminal's size and its own animations."""

import time

import _vesk
from test_run_tui import EMPTY_TODO, back_in_the_shell, pane, pane_factory  # noqa: F401

SPINNER = "▖▘▝▗"


def spinner_glyph(screen):
    line = next(line for line in screen.split("\n") if EMPTY_TODO in line)
    return next((c for c in line if c in SPINNER), None)


def test_the_empty_todo_tabs_spinner_keeps_turning_while_nothing_happens(pane):
    # A new quarter every 220 ms: a screen drawn only once a second would show a few at most.
    glyphs = [spinner_glyph(pane.screen())]
    deadline = time.monotonic() + 5
    while sum(a != b for a, b in zip(glyphs, glyphs[1:])) < 8 and time.monotonic() < deadline:
        time.sleep(0.03)
        glyphs.append(spinner_glyph(pane.screen()))
    assert None not in glyphs
    assert sum(a != b for a, b in zip(glyphs, glyphs[1:])) >= 8, glyphs
    pane.type("q")
    back_in_the_shell(pane, 0)


def test_a_resize_is_drawn_on_the_list_and_on_the_writing_screen(pane_factory):
    _vesk.VeskDb().create_board("Water the plants")
    pane = pane_factory()
    pane.wait_for("Water the plants")

    def rows(screen):
        return screen.split("\n")

    # Each size larger than the one before: tmux keeps the old rows where the new size has room,
    # so only a frame drawn anew shows the status bar on the new bottom row and rules as wide as
    # the new width.
    for width, height in [(80, 24), (100, 30)]:
        pane.tmux("resize-window", "-x", str(width), "-y", str(height))
        pane.wait_for(lambda s: "● Offline" in rows(s)[height - 2]
                      and "─" * (width - 4) in rows(s)[1])
    pane.type("i")
    pane.wait_for("Content Editor")
    for width, height in [(110, 34), (120, 40)]:
        pane.tmux("resize-window", "-x", str(width), "-y", str(height))
        pane.wait_for(lambda s: rows(s)[2] == "─" * width and "Content Editor" in s)
