"""`run_tui()` with sync while another program holds the board for long: reading from the broker
goes on, each change is kept in `vesk.db.incoming`, and the board catches up once it is free."""

import _vesk
from tui_pane import wait_until
from test_run_tui import back_in_the_shell, pane_factory  # noqa: F401 (fixture)
from test_run_tui_busy import OtherProgram, publish, waiting
from test_run_tui_sync import (ONLINE, Broker, envelope_message, logged_in,  # noqa: F401
                               write_config)


def test_while_the_board_is_held_every_change_is_read_kept_and_counted_then_stored(
        home, tmp_path, db_path, logged_in, pane_factory):  # noqa: F811
    log = tmp_path / "broker.log"
    # The broker drops what it queues for a client past 1,000 messages: a flood sent faster than a
    # loaded machine lets the program read it would lose changes there, not in the program.
    broker = Broker(tmp_path,
                    settings=f"log_dest file {log}\nlog_type all\nmax_queued_messages 0\n")
    try:
        write_config(home, broker.port)
        pane = pane_factory()
        pane.wait_for(ONLINE)
        count = 2000
        other = OtherProgram(db_path, "BEGIN EXCLUSIVE")
        try:
            publish(broker.port, *(envelope_message(f"Held {i}") for i in range(count)))
            # All read and acknowledged while the board is held: none waits at the broker, and
            # the bar counts every one.
            pane.wait_for(lambda screen: waiting(screen) == count, timeout=60)
            acknowledged = [line for line in log.read_text(errors="replace").splitlines()
                            if "Received PUBACK from vesk_" in line]
            assert len(acknowledged) == count
            spill = db_path.parent / "vesk.db.incoming"
            assert spill.read_text().count("\n") == count
            assert other.holds
        finally:
            other.close()
        wait_until(lambda: len(_vesk.VeskDb().list_boards(0, 10_000)) == count, timeout=60)
        pane.wait_for(lambda screen: "Board busy" not in screen)
        wait_until(lambda: not spill.exists(), timeout=10)
        pane.type("q")
        back_in_the_shell(pane, 0)
    finally:
        broker.stop()
