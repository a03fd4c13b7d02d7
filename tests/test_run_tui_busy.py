"""`run_tui()` while another program holds the board: a raw sqlite3 connection of this test
takes the file's locks as a shell, a database browser or a backup would."""

import os
import re
import sqlite3
import subprocess
import threading
import time

import pytest

import _vesk
from tui_pane import wait_until
from test_run_tui import back_in_the_shell, pane_factory  # noqa: F401 (fixture)
from test_run_tui_sync import (ONLINE, ROOM_TOPIC, Broker, accepts, broker,  # noqa: F401
                               envelope_message, free_port, logged_in, write_config)


class OtherProgram:
    """A connection of another program that holds the board as `statements` leave it, for
    `seconds` or until released."""

    def __init__(self, db_path, *statements, seconds=None):
        self._connection = sqlite3.connect(db_path, isolation_level=None, check_same_thread=False)
        for statement in statements:
            self._connection.execute(statement).fetchall()
        self._released = threading.Event()
        self._thread = None
        if seconds is not None:
            self._thread = threading.Thread(target=self._release_after, args=(seconds,))
            self._thread.start()

    def _release_after(self, seconds):
        self._released.wait(seconds)
        self.release()

    @property
    def holds(self):
        return self._connection.in_transaction

    def release(self):
        if self._connection.in_transaction:
            self._connection.execute("COMMIT")

    def close(self):
        self._released.set()
        if self._thread:
            self._thread.join()
        self.release()
        self._connection.close()


def publish(port, *messages):
    subprocess.run(["mosquitto_pub", "-p", str(port), "-q", "1", "-t", ROOM_TOPIC, "-l"],
                   input="\n".join(messages) + "\n", text=True, check=True)


def titles():
    return sorted(item.title for item in _vesk.VeskDb().list_boards(0, 1000))


def answers_keys(pane, other):
    """Moves through tabs and the help popup; each answer comes while `other` still holds the
    board."""
    for key, answer in (("Right", "Switched to 思考"), ("Left", "Switched to 待办"),
                        ("h", "Help")):
        pane.keys(key)
        pane.wait_for(answer)
        assert other.holds, f"{key} was answered only once the board was free"
    pane.keys("h")


def test_keys_are_answered_while_another_program_writes_the_board_for_seconds(
        db_path, pane_factory):  # noqa: F811
    pane = pane_factory()
    pane.wait_for("No todos for today")
    pane.type("/")
    pane.type("Before the lock")
    pane.keys("Enter")
    pane.wait_for("Added: Before the lock")

    other = OtherProgram(db_path, "BEGIN EXCLUSIVE", seconds=6)
    try:
        answers_keys(pane, other)
        # A change of the user's own says why it cannot be stored and keeps its text.
        pane.type("/")
        pane.type("During the lock")
        pane.keys("Enter")
        pane.wait_for("The board is busy: another program is writing it", timeout=10)
        assert "During the lock" in pane.screen()
    finally:
        other.close()
    pane.keys("Escape")
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert titles() == ["Before the lock"]


def test_a_quit_while_the_board_is_held_keeps_what_arrived_for_the_next_run(
        home, db_path, broker, logged_in, pane_factory):  # noqa: F811
    write_config(home, broker.port)
    pane = pane_factory()
    pane.wait_for(ONLINE)
    other = OtherProgram(db_path, "BEGIN EXCLUSIVE")
    try:
        publish(broker.port, *(envelope_message(f"From the phone {i}") for i in range(5)))
        pane.wait_for("Board busy: 5 changes waiting")
        answers_keys(pane, other)
        # The quit does not wait for the board, which stays held until the run has ended.
        pane.type("q")
        back_in_the_shell(pane, 0)
        assert other.holds
    finally:
        other.close()
    spill = db_path.parent / "vesk.db.incoming"
    assert spill.stat().st_mode & 0o777 == 0o600
    assert titles() == []

    pane = pane_factory()
    pane.wait_for("From the phone 4")
    assert titles() == sorted(f"From the phone {i}" for i in range(5))
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert not spill.exists()


def test_a_commit_waits_for_a_long_read_without_holding_up_the_screen(
        home, db_path, broker, logged_in, pane_factory):  # noqa: F811
    write_config(home, broker.port)
    pane = pane_factory()
    pane.wait_for(ONLINE)
    reader = OtherProgram(db_path, "BEGIN", "SELECT count(*) FROM board_data", seconds=6)
    try:
        publish(broker.port, envelope_message("Read past"))
        pane.wait_for("Board busy: 1 change waiting")
        answers_keys(pane, reader)
    finally:
        reader.close()
    pane.wait_for("Read past")
    pane.wait_for(ONLINE)
    pane.type("q")
    back_in_the_shell(pane, 0)


def waiting(screen):
    found = re.search(r"Board busy: (\d+) change", screen)
    return int(found.group(1)) if found else 0


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


class KeepingBroker(Broker):
    """A broker that keeps every message for a client that does not read, as a broker of a
    service would, instead of mosquitto's default of 1,000."""

    def __init__(self, workdir):
        self.port = free_port()
        conf = workdir / "keeping.conf"
        conf.write_text(f"listener {self.port} 127.0.0.1\nallow_anonymous true\n"
                        "max_queued_messages 0\n" + ("user root\n" if os.geteuid() == 0 else ""))
        self._process = subprocess.Popen(["mosquitto", "-c", str(conf)],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: accepts(self.port), timeout=5)


def test_a_flood_while_the_board_is_held_is_left_with_the_broker(
        home, tmp_path, db_path, logged_in, pane_factory):  # noqa: F811
    broker = KeepingBroker(tmp_path)
    try:
        flood_while_held(home, db_path, broker, pane_factory)
    finally:
        broker.stop()


def flood_while_held(home, db_path, broker, pane_factory):  # noqa: F811
    write_config(home, broker.port)
    pane = pane_factory()
    pane.wait_for(ONLINE)
    before = resident_kib(pane.pid)
    other = OtherProgram(db_path, "BEGIN EXCLUSIVE")
    count = 5000
    try:
        # 40 MB of edits: read all, they would show in the run's memory.
        padding = "x" * 8000
        publish(broker.port, *(envelope_message(f"Flood {i} {padding}") for i in range(count)))
        # The worker's queue is full behind its batch; the dispatcher's fills behind them.
        pane.wait_for(lambda screen: waiting(screen) >= 200, timeout=30)
        time.sleep(1)
        assert resident_kib(pane.pid) - before < 20_000
    finally:
        other.close()
    wait_until(lambda: len(_vesk.VeskDb().list_boards(0, 10_000)) == count, timeout=120)
    pane.wait_for(lambda screen: "Board busy" not in screen)
    pane.type("q")
    back_in_the_shell(pane, 0)
