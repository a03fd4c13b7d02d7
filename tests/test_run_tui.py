"""`run_tui()` end to end in a real terminal (a tmux pane, 120x40, LANG=C.UTF-8) over a scratch
HOME: the screen is read back with capture-pane, the store with VeskDb on the same file."""

import json
import os
import pathlib
import signal
import tomllib

import pytest

import _vesk
from tui_pane import TuiPane, wait_until

EMPTY_TODO = "No todos for today"


@pytest.fixture
def pane_factory(home, tmp_path):
    panes = []

    def start(**options):
        pane = TuiPane(tmp_path, home, **options)
        panes.append(pane)
        return pane

    yield start
    for pane in panes:
        pane.close()


@pytest.fixture
def pane(pane_factory):
    p = pane_factory()
    p.wait_for(EMPTY_TODO)
    return p


def stored(**filters):
    return [item for item in _vesk.VeskDb().list_boards(0, 100)
            if all(getattr(item, key) == value for key, value in filters.items())]


def without_status(screen):
    """The screen without its last line, the status message."""
    return "\n".join(screen.rstrip("\n").split("\n")[:-1])


def back_in_the_shell(pane, status):
    assert pane.exit_status() == status
    # The program has ended; tmux reads what it wrote last in its own time.
    wait_until(lambda: not pane.alternate_screen, 5.0)
    assert pane.cooked
    assert not pane.bracketed_paste


def test_run_tui_is_registered_as_a_function_without_arguments():
    assert _vesk.run_tui.__module__ == "_vesk"
    assert _vesk.run_tui.__name__ == "run_tui"
    assert _vesk.run_tui.__text_signature__ == "()"
    assert _vesk.run_tui.__doc__
    with pytest.raises(TypeError):
        _vesk.run_tui(1)


def test_items_are_added_edited_written_checked_and_deleted(pane):
    # Quick add: the row is drawn and stored.
    pane.type("/")
    pane.wait_for("Quick Add focused")
    pane.type("Buy milk")
    pane.keys("Enter")
    pane.wait_for("Added: Buy milk")
    assert "Buy milk" in pane.wait_for(lambda s: EMPTY_TODO not in s)
    [milk] = stored(title="Buy milk")
    assert milk.type == _vesk.PyBoardDataType.Todo

    # A new Note through the type picker lands on the Note tab, not on the Todo tab.
    pane.type("n")
    pane.wait_for("Creating new item")
    pane.type("Meeting notes")
    pane.keys("Down")
    pane.keys("Right")
    pane.wait_for("Type activated")
    pane.keys("Right", "Right")
    pane.keys("Enter")
    pane.wait_for("Type confirmed")
    pane.type("agenda")
    pane.keys("C-s")
    pane.wait_for("Created new item: Meeting notes")
    [note] = stored(title="Meeting notes")
    assert note.type == _vesk.PyBoardDataType.Note
    assert "Meeting notes" not in without_status(pane.screen())  # not on the Todo tab
    pane.keys("Right", "Right")
    pane.wait_for(lambda s: "Meeting notes" in s and "Buy milk" not in without_status(s))
    pane.keys("Left", "Left")
    pane.wait_for(lambda s: "Buy milk" in s and "Meeting notes" not in without_status(s))

    # Edit: the status picker, saved with Control+S.
    pane.type("e")
    pane.wait_for("Editing item")
    pane.keys("Down", "Down")
    pane.keys("Right")
    pane.wait_for("Status activated")
    pane.keys("Right")
    pane.keys("Enter")
    pane.wait_for("Status confirmed")
    pane.keys("C-s")
    pane.wait_for("Updated item: Buy milk")
    assert stored(title="Buy milk")[0].status == _vesk.PyBoardDataStatus.Doing

    # Content writing: Esc asks about the unsaved text, "y" saves it.
    pane.type("i")
    pane.wait_for("Content Editor")
    pane.type("two litres")
    pane.keys("Escape")
    pane.wait_for("You have unsaved changes!")
    pane.type("y")
    pane.wait_for("Updated item: Buy milk")
    assert "two litres" in stored(title="Buy milk")[0].content

    # Check with "x", then delete with "y".
    pane.type("x")
    pane.wait_for("Checked")
    assert stored(title="Buy milk")[0].status == _vesk.PyBoardDataStatus.Done
    pane.type("d")
    pane.wait_for(lambda s: "Buy milk" in s and "Delete" in s)
    pane.type("y")
    pane.wait_for("Deleted item with ID")
    assert stored(title="Buy milk") == []

    pane.type("q")
    back_in_the_shell(pane, 0)
    assert pane.outcome == "None"


def test_settings_are_saved_to_the_configuration_and_quit_gives_the_shell_back(pane, home):
    config = home / ".config" / "vesk" / "config.toml"
    assert "ui_settings" not in tomllib.loads(config.read_text())
    pane.type("S")
    pane.wait_for("Settings: Up/Down")
    pane.keys("Enter")
    pane.wait_for("Settings updated")
    pane.keys("Escape")
    pane.wait_for("Settings saved")
    settings = tomllib.loads(config.read_text())["ui_settings"]
    assert settings["transparent_bg"] is False
    assert settings["unchecked_symbol"] in ("circle", "square")

    assert pane.alternate_screen
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert pane.outcome == "None"


def test_stdin_that_is_no_terminal_fails_after_the_store_and_leaves_the_terminal(pane_factory,
                                                                                   home):
    pane = pane_factory(stdin="/dev/null")
    back_in_the_shell(pane, 0)
    assert pane.outcome == "RuntimeError: Failed to enable raw mode: Inappropriate ioctl for device"
    assert (home / ".config" / "vesk" / "vesk.db").is_file()
    assert (home / ".config" / "vesk" / "config.toml").is_file()
    assert "vesk" not in pane.screen()  # nothing was drawn


def test_a_failed_terminal_set_up_undoes_the_steps_already_done(pane_factory, tmp_path):
    written = tmp_path / "screen-output"
    pane = pane_factory(stdout=written)  # raw mode works on the pane, the screen is a file
    back_in_the_shell(pane, 0)
    assert pane.outcome == "RuntimeError: Failed to create terminal: Inappropriate ioctl for device"
    assert written.read_bytes() == b"\x1b[?1049h\x1b[?1049l"


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT])
def test_a_terminating_signal_gives_the_terminal_back_first(pane, signal_number):
    assert pane.alternate_screen
    os.kill(pane.pid, signal_number)
    back_in_the_shell(pane, 128 + signal_number)
    assert pane.outcome is None  # the signal's default effect: the process ended there


def test_sigint_ends_the_run_and_raises_keyboard_interrupt(pane):
    assert pane.alternate_screen
    os.kill(pane.pid, signal.SIGINT)
    back_in_the_shell(pane, 0)
    assert pane.outcome == "KeyboardInterrupt"


def test_control_c_typed_is_a_key_not_an_interrupt(pane):
    pane.keys("C-c")
    pane.type("/")
    pane.wait_for("Quick Add focused")  # still running and taking keys
    pane.keys("Escape")
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert pane.outcome == "None"


THREE_LINES = "s first\ne second\nq third"


def block_texts(content):
    """The text of each block of a stored block document."""
    blocks = json.loads(content)["document"]["children"]
    return ["".join(op["insert"] for op in block["data"].get("delta", [])) for block in blocks]


def test_a_paste_goes_into_the_focused_text_field_and_never_runs_as_commands(pane):
    pane.type("n")
    pane.wait_for("Creating new item")
    pane.type("Existing")
    pane.keys("C-s")
    pane.wait_for("Created new item: Existing")

    # On the list a paste does nothing: no tab switch ("s"), no edit popup ("e"), no quit ("q").
    pane.paste(THREE_LINES)
    pane.type("h")  # a key after it shows it was read
    screen = pane.wait_for("Help")
    assert "Existing" in screen and "Editing item" not in screen
    pane.type("h")
    assert [item.title for item in stored()] == ["Existing"]

    # Content writing: in at the cursor, saved with Control+S.
    pane.type("i")
    pane.wait_for("Content Editor")
    pane.paste(THREE_LINES)
    pane.wait_for("q third")
    pane.keys("C-s")
    pane.wait_for("Updated item: Existing")
    assert block_texts(stored(title="Existing")[0].content) == ["s first\ne second\nq third"]

    # The quick-add line takes it as one line.
    pane.type("/")
    pane.wait_for("Quick Add focused")
    pane.paste(THREE_LINES)
    pane.wait_for("s first e second q third")
    pane.keys("Enter")
    pane.wait_for("Added: s first e second q third")

    # The new item's title and content keep the line breaks.
    pane.keys("Escape")
    pane.type("n")
    pane.wait_for("Creating new item")
    pane.paste(THREE_LINES)
    pane.keys("Down", "Down")
    pane.paste(THREE_LINES)
    pane.keys("C-s")
    pane.wait_for("Created new item")
    [created] = stored(title=THREE_LINES)
    assert block_texts(created.content) == ["s first\ne second\nq third"]
    assert len(stored()) == 3

    pane.type("q")
    back_in_the_shell(pane, 0)


def test_a_long_paste_into_content_writing_is_stored_whole(pane):
    items = [f"item {n:03d} of the pasted list, with words enough to wrap in the editor" for n in range(600)]
    pane.type("n")
    pane.wait_for("Creating new item")
    pane.type("Long")
    pane.keys("C-s")
    pane.wait_for("Created new item: Long")
    pane.type("i")
    pane.wait_for("Content Editor")
    pane.paste("\n".join("- " + item for item in items))
    pane.wait_for("item 599 of the pasted list")
    pane.keys("C-s")
    pane.wait_for("Updated item: Long")
    assert block_texts(stored(title="Long")[0].content) == items


OTHER_PROGRAMS_PAGE = json.dumps({"document": {"type": "page", "children": [
    {"type": "heading2", "id": "h1", "data": {"delta": [{"insert": "Trip"}], "align": "left"}},
    {"type": "bullet_list", "data": {"delta": [{"insert": "pack"}]}, "children": [
        {"type": "todo_list", "data": {"delta": [{"insert": "tent"}], "checked": 1}}]},
    {"type": "embed", "data": {"src": "map.png"}},
    {"type": "paragraph", "data": {"delta": [{"insert": "Leave at six"}]}}]}})


def write_item(pane, title):
    """Opens the item of that title for writing, whichever row the list gives it."""
    for _ in range(5):
        pane.type("i")
        screen = pane.wait_for("Content Editor")
        if f"Title: {title} " in screen:
            return screen
        pane.keys("Escape")
        pane.wait_for("Returned to list")
        pane.keys("Down")
    raise AssertionError(f"no item {title!r} in the list")


def test_another_programs_page_is_kept_and_one_that_cannot_be_read_is_read_only(pane_factory):
    _vesk.VeskDb().create_board(title="Page", content=OTHER_PROGRAMS_PAGE)
    unreadable = '{"document": {"type": "page", "children": "?"}}'
    _vesk.VeskDb().create_board(title="Odd", content=unreadable)
    pane = pane_factory()
    pane.wait_for("Page")

    # Opened and saved as it is, nothing is written; the nested item shows nested.
    screen = write_item(pane, "Page")
    assert "- pack" in screen and "  - [x] tent" in screen
    pane.keys("C-s")
    pane.wait_for("No changes to save")
    assert stored(title="Page")[0].content == OTHER_PROGRAMS_PAGE

    # Edited, only the edited block is new: the others stay as stored.
    write_item(pane, "Page")
    for _ in range(30):
        pane.keys("Down")
    pane.keys("End")
    pane.type(" sharp")
    pane.keys("C-s")
    pane.wait_for("Updated item: Page")
    saved = json.loads(stored(title="Page")[0].content)["document"]["children"]
    original = json.loads(OTHER_PROGRAMS_PAGE)["document"]["children"]
    assert saved[:3] == original[:3]
    assert saved[3] == {"type": "paragraph", "data": {"delta": [{"insert": "Leave at six sharp"}]}}

    # A page that does not read opens read-only: typing changes nothing, and nothing is saved.
    assert "Read-only content" in write_item(pane, "Odd")
    pane.type("xyz")
    pane.keys("C-s")
    pane.wait_for("No changes to save")
    assert stored(title="Odd")[0].content == unreadable
    pane.type("q")
    back_in_the_shell(pane, 0)


def test_without_home_the_database_lives_under_the_profile_folder_even_when_the_run_fails(
        tmp_path, monkeypatch):
    # No terminal is touched: the configuration below the profile folder cannot be read.
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("HOME", raising=False)
    monkeypatch.setenv("USERPROFILE", str(tmp_path / "profile"))
    profile = tmp_path / "profile" / ".config" / "vesk"
    profile.mkdir(parents=True)
    (profile / "config.toml").write_text("not toml at all = = =\n")
    with pytest.raises(RuntimeError) as error:
        _vesk.run_tui()
    assert str(error.value).startswith(
        f"Failed to parse config file {profile / 'config.toml'}: line 1: ")
    assert (profile / "vesk.db").is_file()


def test_without_a_usable_home_folder_the_run_refuses_before_creating_anything(
        tmp_path, unusable_home):
    with pytest.raises(RuntimeError) as error:
        _vesk.run_tui()
    assert str(error.value) == f"Cannot determine home directory: {unusable_home}"
    assert list(tmp_path.iterdir()) == []
