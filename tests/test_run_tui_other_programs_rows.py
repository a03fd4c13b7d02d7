"""`run_tui()` over rows that another program wrote with python's sqlite3 in forms this program
cannot read: they never hide the rows that can be read, and no key writes anything over them."""

import json
import sqlite3

import pytest

import _vesk
from test_run_tui import back_in_the_shell, pane_factory, write_item  # noqa: F401 (fixture)


def stored_bytes(db_path, column, item_id):
    """The column's stored value and its kind, as the file holds it."""
    with sqlite3.connect(db_path) as connection:
        return connection.execute(
            f"SELECT typeof({column}), CAST({column} AS BLOB) FROM board_data WHERE id = ?",
            (item_id,)).fetchone()


@pytest.mark.parametrize("column, value", [
    ("content", b"\x00\xffnote"),
    ("title", b"Note 2"),
    ("created_at", "yesterday"),
])
def test_a_row_that_does_not_read_hides_no_other_row(home, db_path, pane_factory, column,
                                                     value):  # noqa: F811
    db = _vesk.VeskDb()
    ids = [db.create_board(title=f"Note {n}", content=f"text {n}").id for n in range(5)]
    with sqlite3.connect(db_path) as connection:
        connection.execute(f"UPDATE board_data SET {column} = ? WHERE id = ?", (value, ids[2]))
    before = stored_bytes(db_path, column, ids[2])

    pane = pane_factory()
    screen = pane.wait_for("1 item could not be read and is not shown")
    assert all(f"Note {n}" in screen for n in (0, 1, 3, 4)), screen
    assert "Note 2" not in screen
    log = (home / ".config" / "vesk" / "vesk.log").read_text()
    assert f"Item {ids[2]} could not be read and is not shown: Type Error: column '{column}'" in log

    # Keys that write other items leave it as it was.
    pane.type("x")
    pane.wait_for("Checked")
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert stored_bytes(db_path, column, ids[2]) == before
    # The module's own listing keeps failing on the row, as it always has.
    with pytest.raises(RuntimeError, match="Type Error: column"):
        _vesk.VeskDb().list_boards()


def nested_quotes(depth):
    """A page of another program that nests a paragraph in `depth` quotes."""
    children = [{"type": "paragraph", "data": {"delta": [{"insert": "deep"}]}}]
    for _ in range(depth):
        children = [{"type": "quote", "data": {"delta": []}, "children": children}]
    return json.dumps({"document": {"type": "page", "children": children}}).encode()


PAGE = json.dumps({"document": {"type": "page", "children": [
    {"type": "paragraph", "data": {"delta": [{"insert": "kept"}]}}]}}).encode()


@pytest.mark.parametrize("content", [
    nested_quotes(61),
    PAGE[:-3],
    PAGE.replace(b"kept", b"caf\xc3"),
], ids=["nested past the reader's limit", "invalid JSON", "invalid UTF-8"])
def test_a_page_that_cannot_be_read_opens_read_only_and_no_key_writes_over_it(
        db_path, pane_factory, content):  # noqa: F811
    item_id = _vesk.VeskDb().create_board(title="Page", content="placeholder").id
    with sqlite3.connect(db_path) as connection:
        connection.execute("UPDATE board_data SET content = CAST(? AS TEXT) WHERE id = ?",
                           (content, item_id))
    pane = pane_factory()
    pane.wait_for("Page")
    assert "Read-only content" in write_item(pane, "Page")
    pane.type("xyz")
    pane.keys("Enter", "C-s")
    pane.wait_for("No changes to save")
    # From the edit popup too: a changed title is stored, the content stays as it was.
    pane.type("e")
    pane.wait_for("Read-only content")
    pane.type("New ")
    pane.keys("C-s")
    pane.wait_for("Updated item: New Page")
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert stored_bytes(db_path, "content", item_id) == ("text", content)


def test_a_page_nested_just_within_the_reader_s_limit_opens_and_saves(db_path,
                                                                       pane_factory):  # noqa: F811
    item_id = _vesk.VeskDb().create_board(title="Page", content=nested_quotes(60).decode()).id
    pane = pane_factory()
    pane.wait_for("Page")
    assert "Read-only content" not in write_item(pane, "Page")
    pane.type("top ")
    pane.keys("C-s")
    pane.wait_for("Updated item: Page")
    pane.type("q")
    back_in_the_shell(pane, 0)
    saved = json.loads(stored_bytes(db_path, "content", item_id)[1])
    assert "deep" in json.dumps(saved)
