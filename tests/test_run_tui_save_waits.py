"""`run_tui()` saving while another program holds the board: the save says at once that it
waits, the screen goes on answering, keys typed meanwhile do nothing, and Esc gives the save up
with its text kept."""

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
