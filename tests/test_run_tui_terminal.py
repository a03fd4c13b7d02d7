"""`run_tui()` as a citizen of its terminal, end to end in a tmux pane: what the terminal sends
besides keys, suspending and resuming, and unsaved writing kept when the terminal goes away."""

import os
import pathlib
import re
import signal
import subprocess
import time

import pytest

from test_run_tui import (EMPTY_TODO, back_in_the_shell, block_texts, pane,  # noqa: F401
                          pane_factory, stored)
from tui_pane import TuiPane, wait_until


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


@pytest.mark.parametrize("signal_number, status, begin, rounds, kept", [
    (signal.SIGHUP, 128 + signal.SIGHUP, write_content, ["unsaved words"],
     "Shop/list ../x\n\nunsaved words\n"),
    (signal.SIGTERM, 128 + signal.SIGTERM, open_new_item, ["Never saved"], "Never saved\n\n\n"),
    # From outside, as final as a hang-up; Python's handler raises KeyboardInterrupt after it.
    (signal.SIGINT, 0, write_content, ["first", " second", " third"],
     "Shop/list ../x\n\nfirst second third\n"),
    (signal.SIGHUP, 128 + signal.SIGHUP, write_content, [], None),  # nothing changed: nothing kept
])
def test_unsaved_writing_is_kept_when_the_terminal_goes_away(pane_factory, home, signal_number,
                                                               status, begin, rounds, kept):
    pane = pane_factory()
    pane.wait_for(EMPTY_TODO)
    add_item(pane, "Shop/list ../x")
    before = [(item.title, item.content) for item in stored()]
    begin(pane, *rounds)
    os.kill(pane.pid, signal_number)
    back_in_the_shell(pane, status)
    assert [(item.title, item.content) for item in stored()] == before  # nothing was saved
    files = recovered_files(home)
    if kept is None:
        assert files == []
        return
    [file] = files
    assert re.fullmatch(r"(Shop-list-x|Never-saved)_\d{4}-\d\d-\d\dT\d{6}Z\.md", file.name)
    assert file.stat().st_mode & 0o777 == 0o600
    assert file.read_text() == kept

    # The next run says so once.
    again = pane_factory()
    again.wait_for(f"Unsaved text was recovered to ~/.config/vesk/recovered/{file.name}")
    third = pane_factory()
    assert "recovered" not in third.wait_for("Shop/list ../x")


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
