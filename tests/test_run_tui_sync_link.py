"""`run_tui()` with board sync and what the link does to it, end to end: a real mosquitto broker
on 127.0.0.1 and the screen in tmux."""

import _vesk
from test_run_tui import back_in_the_shell, pane_factory  # noqa: F401 (fixture)
from test_run_tui_busy import kept_record
from test_run_tui_sync import ONLINE, broker, logged_in, write_config  # noqa: F401 (fixtures)
from tui_pane import wait_until

SET_ASIDE = "⚠ Received changes that could not be read were set aside in"


def test_received_lines_set_aside_are_told_on_screen_beside_the_changes_stored_with_them(
        home, db_path, broker, logged_in, pane_factory):  # noqa: F811
    write_config(home, broker.port)
    _vesk.VeskDb()  # the board, made
    spill = db_path.parent / "vesk.db.incoming"
    spill.write_text("not a record\n"
                     + "".join(kept_record(f"Kept {i}") + "\n" for i in range(5)))
    pane = pane_factory()
    wait_until(lambda: sorted(item.title for item in _vesk.VeskDb().list_boards())
               == [f"Kept {i}" for i in range(5)])
    # Every stored change and the connection have been told by now: the warning is still there.
    pane.wait_for(lambda screen: ONLINE in screen and "待办5" in screen)
    assert SET_ASIDE in pane.screen()
    # The user's next action takes its place.
    pane.type("/")
    screen = pane.wait_for("Quick Add focused")
    assert SET_ASIDE not in screen
    pane.keys("Escape")
    pane.type("q")
    back_in_the_shell(pane, 0)
