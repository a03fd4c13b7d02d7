"""What the user types arrives as typed, in a real terminal (a tmux pane over a scratch HOME),
however a slow link cuts and delays the bytes: characters stay whole, Alt chords do not swallow
the keys after them, terminal replies and pastes never run as keys, and the caret never splits a
character."""

import time

import pytest

import _vesk
from test_run_tui import pane, pane_factory, stored  # noqa: F401

# Longer than the wait for the rest of an escape sequence a user may have typed, shorter than the
# wait for what only a terminal sends.
SLOW_LINK_PAUSE = 0.3


def send(pane, *pieces):
    """Each piece of bytes in a write of its own, SLOW_LINK_PAUSE apart, as a slow link delivers
    what the terminal wrote."""
    for i, piece in enumerate(pieces):
        if i:
            time.sleep(SLOW_LINK_PAUSE)
        pane.tmux("send-keys", "-H", *(f"{byte:02x}" for byte in piece))


def new_item(pane, title):
    """Opens the new-item popup and types `title` into it."""
    pane.type("n")
    pane.wait_for("Creating new item")
    pane.type(title)


def save_new_item(pane, title):
    pane.keys("C-s")
    pane.wait_for(f"Created new item: {title}")
    assert stored(title=title)


def quick_added(pane, title):
    """An item added on the quick-add line: highlighted, the keys on the list."""
    pane.type("/")
    pane.wait_for("Quick Add focused")
    pane.type(title)
    pane.keys("Enter")
    pane.wait_for(f"Added: {title}")


def test_a_character_cut_by_a_slow_link_is_stored_whole(pane):
    new_item(pane, "caf")
    send(pane, b"\xc3", b"\xa9 open")
    save_new_item(pane, "café open")


@pytest.mark.parametrize("introducer", [b"]", b"P", b"X", b"_"])
def test_alt_with_a_string_introducer_and_keys_in_one_read_leaves_the_keys_typed(pane,
                                                                                 introducer):
    new_item(pane, "ab")
    send(pane, b"\x1b" + introducer + b"cdq")
    pane.type("e")
    save_new_item(pane, "abcdqe")


@pytest.mark.parametrize("pieces", [
    [b"\x1b]", b"52;c;ZHlxdyq\x07"],
    [b"\x1b", b"]52;c;ZHlxdyq\x07"],
    [b"\xc2", b"\x9d52;c;ZHlxdyq\x07"],
    [b"\x1bP", b"1$rdyq\x1b\\"],
    [b"\xc2\x9b200~dy\rq", b"\xc2\x9b201~"],
    [b"\x1b[", b"200~dy\rq\x1b[201~"],
    [b"\x1b", b"[200~dy\rq\x1b[201~"],
], ids=["cut after the introducer", "cut after the ESC", "8-bit introducer cut inside",
        "status string cut after the introducer", "paste between 8-bit markers",
        "paste marker cut after ESC [", "paste marker cut after its ESC"])
def test_a_reply_or_paste_cut_by_a_pause_neither_deletes_nor_quits(pane, pieces):
    quick_added(pane, "keep me")
    send(pane, *pieces)
    # A key after them shows that they were read: nothing of them acted.
    pane.type("/")
    screen = pane.wait_for("Quick Add focused")
    assert "Delete" not in screen
    assert stored(title="keep me")


def test_a_terminator_cut_between_its_esc_and_backslash_keeps_the_popup_and_its_text(pane):
    new_item(pane, "keep")
    send(pane, b"\x1b]11;rgb:0000/0000/0000\x1b", b"\\")
    pane.type(" it")
    save_new_item(pane, "keep it")


def test_keys_typed_after_a_paste_that_lost_its_end_marker_show_once_the_first_came_alone(pane):
    new_item(pane, "")
    send(pane, b"\x1b[200~pasted")
    pane.wait_for("pasted")
    pane.type("a")  # it may be the paste's rest until nothing follows it for a while
    pane.wait_for("pasteda")
    for letter in "bcd":
        pane.type(letter)
        time.sleep(0.1)
    pane.wait_for("pastedabcd")
    save_new_item(pane, "pastedabcd")


def test_the_caret_steps_over_an_emoji_with_its_skin_tone_whole(pane):
    new_item(pane, "a👍🏽b")
    pane.keys("Left", "Left")  # before b, then before the emoji: never between its two parts
    pane.type("X")
    save_new_item(pane, "aX👍🏽b")


def test_the_edit_popups_save_of_an_item_deleted_elsewhere_asks_and_saves_it_as_new(pane):
    quick_added(pane, "doomed")
    pane.type("e")
    pane.wait_for("Editing item")
    pane.type("x")
    [item] = stored(title="doomed")
    _vesk.VeskDb().delete_board(item.id)
    pane.keys("C-s")
    pane.wait_for("Not saved: the item was deleted elsewhere.")
    pane.type("s")
    pane.wait_for("Saved as a new item: xdoomed")
    assert stored(title="xdoomed")
    assert not stored(title="doomed")
