"""`run_tui()` saving while another program holds the board: the save says at once that it
waits, wherever the user saves from, the screen goes on answering, keys typed meanwhile are not
taken and the screen says so, and Esc gives the save up with its text kept."""

import json

import pytest

import _vesk
from test_run_tui import back_in_the_shell, pane_factory  # noqa: F401 (fixture)
from test_run_tui_busy import OtherProgram


def test_a_save_that_meets_a_held_board_waits_on_screen_and_esc_keeps_the_text(
        db_path, pane_factory):  # noqa: F811
    pane = pane_factory()
    pane.wait_for("No todos for today")
    other = OtherProgram(db_path, "BEGIN EXCLUSIVE")
    try:
        pane.type("/")
        pane.type("Held")
        pane.keys("Enter")
        pane.wait_for("Saving: another program holds the board, waiting… (Esc stops)")
        pane.type("zz")
        pane.keys("Escape")
        screen = pane.wait_for("Save stopped: another program still holds the board")
        assert other.holds, "the wait was answered only once the board was free"
        assert "Held" in screen and "Heldzz" not in screen
    finally:
        other.close()
    # The text stayed in the quick add: the same Enter saves it now.
    pane.keys("Enter")
    pane.wait_for("Added: Held")
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert [item.title for item in _vesk.VeskDb().list_boards()] == ["Held"]


def open_writing(pane):
    pane.type("i")
    pane.wait_for("Content Editor")
    pane.type("more ")


def open_edit_popup(pane):
    pane.type("e")
    pane.wait_for("Editing item")
    pane.type("X")


def open_new_item_popup(pane):
    pane.type("n")
    pane.wait_for("Creating new item")
    pane.type("Fresh")


@pytest.mark.parametrize("start, saved, stored", [
    (open_writing, "Updated item: Plan", ("Plan", ["more old"])),
    (open_edit_popup, "Updated item: XPlan", ("XPlan", "old")),  # the content left as stored
    (open_new_item_popup, "Created new item: Fresh", ("Fresh", [])),
], ids=["writing", "edit popup", "new-item popup"])
def test_wherever_a_save_waits_the_user_sees_it_wait_end_and_refuse_keys(
        db_path, pane_factory, start, saved, stored):  # noqa: F811
    _vesk.VeskDb().create_board(title="Plan", content="old")
    pane = pane_factory()
    pane.wait_for("Plan")
    start(pane)
    other = OtherProgram(db_path, "BEGIN EXCLUSIVE")
    try:
        pane.keys("C-s")
        pane.wait_for("Saving: another program holds the board, waiting… (Esc stops)")
        pane.type("zz")
        pane.paste("pasted")
        pane.wait_for("what you type meanwhile is not taken (3 so far)")
        pane.keys("Escape")
        pane.wait_for("Save stopped: another program still holds the board; your text stays")
        assert other.holds, "the wait was answered only once the board was free"
    finally:
        other.close()
    # The text as it was before the wait: the same key saves it now.
    pane.keys("C-s")
    pane.wait_for(saved)
    title, content = stored
    item = next(item for item in _vesk.VeskDb().list_boards() if item.title == title)
    assert content == item.content or content == [
        block["data"]["delta"][0]["insert"]
        for block in json.loads(item.content)["document"]["children"]]
    pane.type("q")
    back_in_the_shell(pane, 0)
