"""`run_tui()` as a citizen of its terminal, end to end in a tmux pane: what the terminal sends
besides keys, suspending and resuming, and unsaved writing kept when the terminal goes away."""

import fcntl
import os
import pathlib
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

import pytest

from test_run_tui import (EMPTY_TODO, back_in_the_shell, block_texts, pane,  # noqa: F401
                          pane_factory, stored)
from test_run_tui_sync import ONLINE, Broker, logged_in, write_config  # noqa: F401
from tui_pane import BUILD_DIR, HEIGHT, RUNNER, WIDTH, Screen, TuiPane, noon_zone, wait_until


def send_bytes(pane, data):
    """Bytes as the terminal would deliver them to the program, in one write."""
    pane.keys("-H", *(f"{byte:02x}" for byte in data))


def add_item(pane, title):
    pane.type("n")
    pane.wait_for("Creating new item")
    pane.type(title)
    pane.keys("C-s")
    pane.wait_for(f"Created new item: {title}")


def test_terminal_strings_are_never_read_as_keys(pane):
    add_item(pane, "Keep me")

    # On the list neither "d" "y" (delete), "q" (quit) nor "s" (settings) in them runs: a title,
    # a clipboard reply longer than 4,096 bytes with its last keys past that, the same begun by
    # the 8-bit introducer, a string that pauses inside, and a cursor position report.
    clipboard = b"ZHlxcw==" * 512 + b"dyqs"
    send_bytes(pane, b"\x1b]0;dyqxnes\x07")
    send_bytes(pane, b"\x1b]52;c;" + clipboard + b"\x07")
    send_bytes(pane, "\u009d52;c;".encode() + clipboard + b"\x07")
    send_bytes(pane, b"\x1b]11;rgb:00")
    time.sleep(1.2)
    send_bytes(pane, b"dyqs/0000/0000\x1b\\")
    send_bytes(pane, b"\x1b[12;40R")
    pane.type("h")  # a key after them shows they were read
    pane.wait_for("Help")
    pane.type("h")
    assert [item.title for item in stored()] == ["Keep me"]

    # A colour reply and a device-control reply in the quick-add line type nothing.
    pane.type("/")
    pane.wait_for("Quick Add focused")
    send_bytes(pane, b"\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\")
    pane.type("ab")
    pane.keys("Enter")
    pane.wait_for("Added: ab")
    assert sorted(item.title for item in stored()) == ["Keep me", "ab"]


def test_keys_after_a_paste_that_lost_its_end_marker_are_keys(pane):
    add_item(pane, "Note")
    pane.type("i")
    pane.wait_for("Content Editor")
    send_bytes(pane, b"\x1b[200~pasted")  # the end marker never comes
    pane.wait_for("pasted")
    pane.keys("Down")
    # A lone key after a paste's pause may be the paste's rest: it is the user's once nothing
    # follows it within the decoder's wait (5 s).
    time.sleep(6)
    pane.type("X")
    pane.keys("C-s")
    pane.wait_for("Updated item: Note")
    assert block_texts(stored()[0].content) == ["pastedX"]

    pane.keys("Escape")
    pane.wait_for(lambda screen: "Content Editor" not in screen)
    send_bytes(pane, b"\x1b[200~dy")
    pane.wait_for("Note")
    time.sleep(0.5)  # the paste has stopped: the next key is the user's
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert [item.title for item in stored()] == ["Note"]


def tty_flags(pane):
    tty = pane.tmux("display-message", "-p", "#{pane_tty}").strip()
    return subprocess.run(["stty", "-F", tty, "-a"], capture_output=True, text=True,
                          check=True).stdout.split()


def stopped(pid):
    return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "T"


class JobPane(TuiPane):
    """The program as a job of an interactive shell, in a process group of its own: a stop
    signal stops it (the system ignores one sent to a group without a shell to continue it)."""

    def tmux(self, *args):
        if args[0] != "new-session":
            return super().tmux(*args)
        *session, _sh, _c, line = args
        out = super().tmux(*session, "bash", "--norc", "--noprofile", "-i")
        super().tmux("send-keys", "-l", f"( {line} )")
        super().tmux("send-keys", "Enter")
        return out


@pytest.fixture
def job_pane(home, tmp_path):
    p = JobPane(tmp_path, home)
    yield p
    p.close()


def test_a_stop_gives_the_terminal_back_and_a_continue_takes_it_again(job_pane):
    pane = job_pane
    pane.wait_for(EMPTY_TODO)
    add_item(pane, "Still here")
    os.kill(pane.pid, signal.SIGTSTP)
    wait_until(lambda: stopped(pane.pid))
    wait_until(lambda: not pane.alternate_screen)  # tmux reads what was written in its own time
    assert {"icanon", "echo", "isig"} <= set(tty_flags(pane))

    os.kill(pane.pid, signal.SIGCONT)
    pane.wait_for("Still here")  # the whole screen drawn again
    assert pane.alternate_screen
    assert {"-icanon", "-echo", "-isig"} <= set(tty_flags(pane))
    pane.paste("dyq\n")  # marked as a paste again: no delete, no quit
    pane.type("h")  # at once, without Enter
    pane.wait_for("Help")
    pane.type("h")
    assert [item.title for item in stored()] == ["Still here"]
    pane.type("q")
    back_in_the_shell(pane, 0)


def recovered_files(home):
    folder = home / ".config" / "vesk" / "recovered"
    return sorted(folder.glob("*.md")) if folder.exists() else []


def write_content(pane, *rounds):
    pane.type("i")
    pane.wait_for("Content Editor")
    for text in rounds:
        pane.type(text)
        pane.wait_for(text)


def open_new_item(pane, *rounds):
    pane.type("n")
    pane.wait_for("Creating new item")
    for text in rounds:
        pane.type(text)
        pane.wait_for(text)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return pathlib.Path(f"/proc/{pid}/stat").exists() and not zombie(pid)


def zombie(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return False


# What a run says when its terminal went away: its next read or its next frame finds it gone.
TERMINAL_GONE = re.compile(r"RuntimeError: Failed to (poll events|draw terminal): ")


class RawPty:
    """The program on a pty of the test's own that is not its controlling terminal (a session
    of its own, the pty opened before): closing the other end ends its input, and no hang-up
    signal comes."""

    def __init__(self, workdir, home):
        self._master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", HEIGHT, WIDTH, 0, 0))
        self.outcome_file = workdir / "raw-outcome"
        runner = workdir / "raw_run_tui.py"
        runner.write_text(RUNNER.format(build=str(BUILD_DIR / "python"),
                                        pid=str(workdir / "raw-pid"),
                                        outcome=str(self.outcome_file)))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "HOME": str(home), "TZ": noon_zone()}
        self.process = subprocess.Popen([sys.executable, str(runner)], stdin=slave, stdout=slave,
                                        stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        self._screen = Screen()
        self._lock = threading.Lock()
        self._closing = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        # Never blocked in a read: a read in progress would keep the pty open past its close.
        while not self._closing.is_set():
            if not select.select([self._master], [], [], 0.05)[0]:
                continue
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self._lock:
                self._screen.feed(chunk)

    def screen(self):
        with self._lock:
            return self._screen.text()

    def wait_for(self, text):
        """Until the screen shows `text`."""
        wait_until(lambda: text in self.screen())

    def type(self, text):
        os.write(self._master, text.encode())

    def close_terminal(self):
        self._closing.set()
        self._reader.join()
        os.close(self._master)

    @property
    def pid(self):
        return self.process.pid

    def status(self):
        return self.process.wait(timeout=15)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def test_a_wait_on_a_pty_sees_what_its_screen_shows(request, home, tmp_path):
    run = RawPty(tmp_path, home)
    request.addfinalizer(run.kill)
    run.wait_for(EMPTY_TODO)
    run.type("n")
    run.wait_for("Save")
    # The next frames write only the cells that change: "Save" is drawn no more, yet it shows.
    run.type("x")
    run.wait_for("Save")


def kill_the_pane(pane):
    pane.tmux("kill-pane")


# Each ending: how it comes, and how the process ends (an exit status of the pane, or none where
# the terminal is gone with the shell that would tell it).
ENDINGS = {
    "SIGHUP": (lambda run: os.kill(run.pid, signal.SIGHUP), 128 + signal.SIGHUP),
    "SIGTERM": (lambda run: os.kill(run.pid, signal.SIGTERM), 128 + signal.SIGTERM),
    # Python's handler raises KeyboardInterrupt after it: the runner ends with 0.
    "SIGINT": (lambda run: os.kill(run.pid, signal.SIGINT), 0),
    "SIGQUIT": (lambda run: os.kill(run.pid, signal.SIGQUIT), 128 + signal.SIGQUIT),
    "the terminal closed": (kill_the_pane, None),
    "end of input, no signal": (lambda run: run.close_terminal(), None),
}


def start_sync(request, home, tmp_path):
    """Sync on, with a broker of the test's own, stopped when the test ends."""
    request.getfixturevalue("logged_in")
    sync_broker = Broker(tmp_path)
    request.addfinalizer(sync_broker.stop)
    write_config(home, sync_broker.port)
    return sync_broker


@pytest.mark.parametrize("sync", [False, True], ids=["sync off", "sync on"])
@pytest.mark.parametrize("begin, rounds, kept", [
    (write_content, ["first", " second"], "Shop/list ../x\n\nfirst second\n"),
    (open_new_item, ["Never saved"], "Never saved\n\n\n"),
], ids=["writing", "new-item popup"])
@pytest.mark.parametrize("ending", list(ENDINGS))
def test_every_ending_keeps_the_unsaved_text_in_one_whole_file(
        request, pane_factory, home, tmp_path, ending, begin, rounds, kept, sync):
    if sync:
        start_sync(request, home, tmp_path)
    raw = ending == "end of input, no signal"
    if raw:
        run = RawPty(tmp_path, home)
        request.addfinalizer(run.kill)
        run.wait_for(ONLINE if sync else EMPTY_TODO)
        # What the popup always draws: its status message may give way to sync's at once.
        run.type("n")
        run.wait_for("Save")
        run.type("Shop/list ../x\x13")  # Ctrl+S
        wait_until(lambda: [item.title for item in stored()] == ["Shop/list ../x"])
        run.type("i" if begin is write_content else "n")
        run.wait_for("Content Editor" if begin is write_content else "Save")
        run.type("".join(rounds))
        run.wait_for(rounds[-1].split()[-1])
    else:
        run = pane_factory()
        run.wait_for(ONLINE if sync else EMPTY_TODO)
        add_item(run, "Shop/list ../x")
        begin(run, *rounds)
    pid = run.pid
    before = [(item.title, item.content) for item in stored()]
    end, status = ENDINGS[ending]
    end(run)
    if raw:
        assert run.status() == 0
        assert TERMINAL_GONE.match(run.outcome_file.read_text())
    elif status is None:
        wait_until(lambda: not alive(pid))
    else:
        back_in_the_shell(run, status)
    assert [(item.title, item.content) for item in stored()] == before  # nothing was saved
    [file] = recovered_files(home)
    assert re.fullmatch(r"(Shop-list-x|Never-saved)_\d{4}-\d\d-\d\dT\d{6}Z\.md", file.name)
    assert file.stat().st_mode & 0o777 == 0o600
    assert file.read_text() == kept


def test_an_ending_with_nothing_unsaved_writes_no_file(pane, home):
    add_item(pane, "Shop")
    write_content(pane)
    os.kill(pane.pid, signal.SIGHUP)
    back_in_the_shell(pane, 128 + signal.SIGHUP)
    assert recovered_files(home) == []


def test_the_next_run_tells_of_the_recovered_text_with_sync_on_once_it_was_drawn(
        request, pane_factory, home, tmp_path):
    start_sync(request, home, tmp_path)
    pane = pane_factory()
    pane.wait_for(ONLINE)
    open_new_item(pane, "Never saved")
    os.kill(pane.pid, signal.SIGTERM)
    back_in_the_shell(pane, 128 + signal.SIGTERM)
    [file] = recovered_files(home)

    # The sync events of the start do not replace it; the file name is whole.
    notice = f"Unsaved text was recovered to ~/.config/vesk/recovered/{file.name}"
    for run, told in (("again", True), ("third", False)):
        (tmp_path / run).mkdir()
        pane = TuiPane(tmp_path / run, home)
        request.addfinalizer(pane.close)
        assert (notice in pane.wait_for(ONLINE)) == told
        pane.type("q")
        back_in_the_shell(pane, 0)


def test_a_stop_where_no_shell_could_continue_keeps_the_screen(pane):
    add_item(pane, "Still here")
    os.kill(pane.pid, signal.SIGTSTP)  # the pane's process group has no shell to continue it
    pane.type("h")
    pane.wait_for("Help")
    assert not stopped(pane.pid)
    assert pane.alternate_screen
    assert {"-icanon", "-echo", "-isig"} <= set(tty_flags(pane))
    pane.type("h")
    pane.type("q")
    back_in_the_shell(pane, 0)


def test_a_recovery_folder_that_cannot_be_written_is_told_at_start(pane_factory, home):
    folder = home / ".config" / "vesk" / "recovered"
    folder.parent.mkdir(parents=True)
    folder.write_text("a file in its place")
    pane = pane_factory()
    pane.wait_for("Unsaved text cannot be kept: cannot write to ~/.config/vesk/recovered "
                  "(Not a directory)")
    pane.type("q")
    back_in_the_shell(pane, 0)
    log = (home / ".config" / "vesk" / "vesk.log").read_text()
    assert f"Unsaved writing cannot be kept: cannot write to {folder}: Not a directory" in log
