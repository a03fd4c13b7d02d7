"""`run_tui()` while another program holds the board: a raw sqlite3 connection of this test
takes the file's locks as a shell, a database browser or a backup would."""

import json
import os
import re
import signal
import sqlite3
import subprocess
import threading
import time
import uuid

import pytest

import _vesk
from test_run_tui_terminal import TERMINAL_GONE, RawPty
from tui_pane import TuiPane, wait_until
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


def quit_with_q(pane):
    pane.type("q")


def close_the_terminal(pane):
    pane.tmux("kill-pane")


# How each ending comes, and the exit status it leaves (none where the shell went with the pane).
ENDINGS = {
    "q": (quit_with_q, 0),
    "SIGHUP": (lambda pane: os.kill(pane.pid, signal.SIGHUP), 128 + signal.SIGHUP),
    "SIGTERM": (lambda pane: os.kill(pane.pid, signal.SIGTERM), 128 + signal.SIGTERM),
    "SIGINT": (lambda pane: os.kill(pane.pid, signal.SIGINT), 0),
    "SIGQUIT": (lambda pane: os.kill(pane.pid, signal.SIGQUIT), 128 + signal.SIGQUIT),
    "the terminal closed": (close_the_terminal, None),
}


def ended(pane, status):
    pid = pane.pid
    if status is None:
        wait_until(lambda: not os.path.exists(f"/proc/{pid}") or
                   open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] == "Z")
    else:
        back_in_the_shell(pane, status)


@pytest.mark.parametrize("ending", list(ENDINGS))
def test_every_ending_while_the_board_is_held_keeps_what_arrived_for_the_next_run(
        home, db_path, broker, logged_in, pane_factory, tmp_path, ending):  # noqa: F811
    write_config(home, broker.port)
    pane = pane_factory()
    pane.wait_for(ONLINE)
    other = OtherProgram(db_path, "BEGIN EXCLUSIVE")
    try:
        publish(broker.port, *(envelope_message(f"From the phone {i}") for i in range(5)))
        pane.wait_for("Board busy: 5 changes waiting")
        answers_keys(pane, other)
        publish(broker.port, *(envelope_message(f"From the phone {i}") for i in range(5, 8)))
        pane.wait_for("Board busy: 8 changes waiting")  # the count follows what arrives
        # The end does not wait for the board, which stays held until the run has ended.
        end, status = ENDINGS[ending]
        end(pane)
        ended(pane, status)
        assert other.holds
    finally:
        other.close()
    spill = db_path.parent / "vesk.db.incoming"
    assert spill.stat().st_mode & 0o777 == 0o600
    assert titles() == []

    (tmp_path / "next").mkdir()
    pane = TuiPane(tmp_path / "next", home)
    try:
        wait_until(lambda: titles() == sorted(f"From the phone {i}" for i in range(8)))
        pane.type("q")
        back_in_the_shell(pane, 0)
    finally:
        pane.close()
    assert not spill.exists()


def test_end_of_input_while_the_board_is_held_keeps_what_arrived_for_the_next_run(
        home, db_path, broker, logged_in, pane_factory, tmp_path):  # noqa: F811
    write_config(home, broker.port)
    run = RawPty(tmp_path, home)
    try:
        run.wait_for(ONLINE)
        other = OtherProgram(db_path, "BEGIN EXCLUSIVE")
        try:
            publish(broker.port, *(envelope_message(f"From the phone {i}") for i in range(5)))
            run.wait_for("Board busy: 5 changes waiting")
            run.close_terminal()  # no signal comes: the terminal is not the run's own
            assert run.status() == 0
            assert TERMINAL_GONE.match(run.outcome_file.read_text())
            assert other.holds
        finally:
            other.close()
    finally:
        run.kill()
    assert titles() == []
    pane = pane_factory()
    wait_until(lambda: titles() == sorted(f"From the phone {i}" for i in range(5)))
    pane.type("q")
    back_in_the_shell(pane, 0)


def kept_record(title, padding=""):
    """A change as the spill file keeps it."""
    now_ms = int(time.time() * 1000)
    package = {"id": str(uuid.uuid4()), "typeName": "Todo", "title": title,
               "content": padding, "status": "Todo", "createdAt": now_ms, "updatedAt": now_ms,
               "startTime": now_ms, "pin": False, "favo": False, "share": False}
    return json.dumps({"id": str(uuid.uuid4()), "fromName": "phone", "text": "内容更新",
                       "package": json.dumps(package, ensure_ascii=False)}, ensure_ascii=False)


@pytest.mark.parametrize("held", [False, True], ids=["board free", "board held"])
def test_a_start_with_many_kept_changes_reaches_its_first_frame_and_stores_them(
        home, db_path, broker, logged_in, pane_factory, held):  # noqa: F811
    write_config(home, broker.port)
    _vesk.VeskDb()  # the board, made
    count = 500
    padding = "k" * 8000
    spill = db_path.parent / "vesk.db.incoming"
    spill.write_text("".join(kept_record(f"Kept {i:03}", padding) + "\n" for i in range(count)))
    # Another program in the middle of a write for a while: the start reads the board, the
    # worker's first tries cannot write it.
    other = OtherProgram(db_path, "BEGIN IMMEDIATE", seconds=2) if held else None
    try:
        pane = pane_factory()
        pane.wait_for(ONLINE, timeout=30)
        pane.type("h")  # the screen answers
        pane.wait_for("Help")
        pane.type("h")
    finally:
        if other:
            other.close()
    wait_until(lambda: len(titles()) == count, timeout=60)
    pane.wait_for(f"待办{count}")  # the screen shows them all
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert not spill.exists()


def stored_count(db_path):
    with sqlite3.connect(db_path, timeout=30) as connection:
        return connection.execute("SELECT count(*) FROM board_data").fetchone()[0]


def test_a_crash_while_changes_arrive_loses_none_the_broker_counts_delivered(
        home, tmp_path, db_path, logged_in, pane_factory):  # noqa: F811
    keeping = KeepingBroker(tmp_path)
    try:
        write_config(home, keeping.port)
        pane = pane_factory()
        pane.wait_for(ONLINE)  # the broker keeps the session from here
        pane.type("q")
        back_in_the_shell(pane, 0)
        count = 3000
        publish(keeping.port, *(envelope_message(f"Caught up {i}") for i in range(count)))

        (tmp_path / "crashed").mkdir()
        crashed = TuiPane(tmp_path / "crashed", home)
        try:
            wait_until(lambda: stored_count(db_path) >= 300, timeout=60)
            os.kill(crashed.pid, signal.SIGKILL)
            assert crashed.exit_status() == 128 + signal.SIGKILL
            assert stored_count(db_path) < count, "the crash came too late to tell anything"
        finally:
            crashed.close()

        (tmp_path / "next").mkdir()
        pane = TuiPane(tmp_path / "next", home)
        try:
            # All but the one being read when the process died, which the broker had counted.
            wait_until(lambda: stored_count(db_path) >= count - 1, timeout=120)
            pane.type("q")
            back_in_the_shell(pane, 0)
        finally:
            pane.close()
    finally:
        keeping.stop()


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


def test_a_flood_while_the_board_is_held_is_kept_beside_it_not_in_memory(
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
        # All of them read into vesk.db.incoming, none held in the run's memory.
        pane.wait_for(lambda screen: waiting(screen) == count, timeout=60)
        time.sleep(1)
        assert resident_kib(pane.pid) - before < 20_000
    finally:
        other.close()
    wait_until(lambda: len(_vesk.VeskDb().list_boards(0, 10_000)) == count, timeout=120)
    pane.wait_for(lambda screen: "Board busy" not in screen)
    pane.type("q")
    back_in_the_shell(pane, 0)
