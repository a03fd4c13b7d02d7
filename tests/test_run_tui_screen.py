"""What the screen of `run_tui()` shows and what its keys act on, in a real terminal (a tmux pane
over a scratch HOME): other programs' writes show up, a key acts on the highlighted item only,
and the questions fit a small terminal."""

import time

import pytest

import _vesk
from test_run_tui import back_in_the_shell, pane_factory, stored  # noqa: F401

S = _vesk.PyBoardDataStatus


@pytest.fixture
def start_pane(pane_factory):
    """Starts the application; returns its pane once the screen shows each of `titles`."""
    def start(*titles):
        pane = pane_factory()
        pane.wait_for(lambda screen: all(title in screen for title in titles))
        return pane

    return start


def quit_cleanly(pane):
    pane.type("q")
    back_in_the_shell(pane, 0)


def todos_created_apart(sql, *titles):
    """To-dos created a minute apart, the last title newest: the list's order is fixed."""
    db = _vesk.VeskDb()
    items = [db.create_board(title) for title in titles]
    now = int(time.time())
    for age, item in enumerate(reversed(items), start=1):
        sql.execute("UPDATE board_data SET created_at = ? WHERE id = ?", (now - 60 * age, item.id))
    return items


def test_another_programs_rename_and_new_item_show_and_x_keeps_the_rename(start_pane, sql):
    _, milk = todos_created_apart(sql, "Walk the dog", "Buy milk")
    pane = start_pane("Walk the dog", "Buy milk")  # "Buy milk" on top, selected

    db = _vesk.VeskDb()
    db.update_board(milk.id, title="Buy oat milk")
    db.create_board("Call the bank")  # newest: the row above the highlight
    pane.wait_for(lambda s: "Buy oat milk" in s and "Call the bank" in s, timeout=2.0)

    # The highlight stayed on the renamed item, which moved down a row: "x" checks it.
    pane.type("x")
    pane.wait_for("Checked")
    [renamed] = stored(title="Buy oat milk")
    assert renamed.status == S.Done
    assert stored(title="Buy milk") == []
    assert stored(title="Call the bank")[0].status == S.Todo
    quit_cleanly(pane)


def test_on_an_empty_tab_the_keys_act_on_nothing(start_pane):
    _vesk.VeskDb().create_board("Only todo")
    pane = start_pane("Only todo")
    pane.keys("Right")  # the next tab holds nothing
    pane.wait_for(lambda s: "Switched to" in s and "Only todo" not in s)

    # Each message differs from the one before it, so each shows its own key was handled.
    for key, message in [("d", "No item selected to delete"), ("e", "No item selected to edit"),
                         ("c", "No item selected to copy"), ("i", "No item selected to edit")]:
        pane.type(key)
        pane.wait_for(message)
    pane.type("y")
    pane.type("x")
    pane.keys("Left")
    pane.wait_for("Only todo")
    assert stored(title="Only todo")[0].status == S.Todo
    quit_cleanly(pane)


def test_at_80x24_the_unsaved_changes_question_shows_every_answer(start_pane):
    _vesk.VeskDb().create_board("Draft")
    pane = start_pane("Draft")
    pane.tmux("resize-window", "-x", "80", "-y", "24")
    pane.type("i")
    pane.wait_for("Content Editor")
    pane.type("more words")
    pane.keys("Escape")
    screen = pane.wait_for("You have unsaved changes!")
    for answer in ("y - Save changes and exit", "n - Discard changes and exit",
                   "Esc - Cancel and continue editing"):
        assert answer in screen
    pane.type("n")
    pane.wait_for("Changes discarded")
    quit_cleanly(pane)
