"""`run_tui()` as a citizen of its terminal, end to end in a tmux pane: what the terminal sends
besides keys, suspending and resuming, and unsaved writing kept when the terminal goes away."""

import os
import signal
import time

from test_run_tui import back_in_the_shell, pane, pane_factory, stored  # noqa: F401 (fixtures)


def send_bytes(pane, data):
    """Bytes as the terminal would deliver them to the program, in one write."""
    pane.keys("-H", *(f"{byte:02x}" for byte in data))


def test_terminal_strings_are_never_read_as_keys(pane):
    pane.type("n")
    pane.wait_for("Creating new item")
    pane.type("Keep me")
    pane.keys("C-s")
    pane.wait_for("Created new item: Keep me")

    # A title string on the list: neither "d" "y" (delete) nor "q" (quit) runs.
    send_bytes(pane, b"\x1b]0;dyqxnes\x07")
    pane.type("h")  # a key after it shows it was read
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
