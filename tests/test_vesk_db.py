"""VeskDb on a real database file in a temporary home."""

import os
import time

import pytest

import _vesk

T = _vesk.PyBoardDataType
S = _vesk.PyBoardDataStatus


def clone_rows(sql, template_id, count, created_from):
    """Copies of one stored row with new ids, created one second apart from `created_from`."""
    sql.execute("BEGIN")
    sql.execute("CREATE TEMP TABLE copy AS SELECT * FROM board_data WHERE id = ?", (template_id,))
    for i in range(count):
        sql.execute("UPDATE copy SET id = ?, title = ?, created_at = ?",
                    (f"copy-{i:05}", f"copy {i}", created_from + i))
        sql.execute("INSERT INTO board_data SELECT * FROM copy")
    sql.execute("DROP TABLE copy")
    sql.execute("COMMIT")


# --- Opening ----------------------------------------------------------------------------

@pytest.mark.parametrize("home, profile, open_db, expected", [
    ("home", None, lambda: _vesk.VeskDb(), "home/.config/vesk/vesk.db"),
    ("home", None, lambda: _vesk.VeskDb(None), "home/.config/vesk/vesk.db"),
    ("home", None, lambda: _vesk.VeskDb(db_path=None), "home/.config/vesk/vesk.db"),
    (None, "profile", lambda: _vesk.VeskDb(), "profile/.config/vesk/vesk.db"),
    (b"/home/\xff", "profile", lambda: _vesk.VeskDb(), "profile/.config/vesk/vesk.db"),
    ("home", None, lambda: _vesk.VeskDb("nested/dir/items.db"), "cwd/nested/dir/items.db"),
    ("home", None, lambda: _vesk.VeskDb("~/x.db"), "cwd/~/x.db"),  # no tilde expansion
])
def test_where_the_database_file_lands(tmp_path, monkeypatch, home, profile, open_db, expected):
    """HOME, else USERPROFILE; a relative path is below the working directory. A HOME that
    is not text counts as unset."""
    (tmp_path / "cwd").mkdir()
    monkeypatch.chdir(tmp_path / "cwd")
    monkeypatch.delitem(os.environb, b"HOME", raising=False)
    monkeypatch.delitem(os.environb, b"USERPROFILE", raising=False)
    if isinstance(home, bytes):
        monkeypatch.setitem(os.environb, b"HOME", home)
    elif home is not None:
        monkeypatch.setenv("HOME", str(tmp_path / home))
    if profile is not None:
        monkeypatch.setenv("USERPROFILE", str(tmp_path / profile))

    open_db().create_board("x")

    files = [p.relative_to(tmp_path).as_posix() for p in tmp_path.rglob("*") if p.is_file()]
    assert files == [expected]


def test_a_path_with_a_nul_opens_no_file(home, tmp_path):
    with pytest.raises(RuntimeError) as error:
        _vesk.VeskDb(str(tmp_path / "a\0b.db"))
    assert str(error.value) == "Database initialization failed: path contains a NUL character"
    assert list(tmp_path.iterdir()) == []


def test_unopenable_path_raises_the_store_error(home, tmp_path):
    with pytest.raises(RuntimeError) as error:
        _vesk.VeskDb(str(tmp_path))
    assert str(error.value).startswith("Database initialization failed: ")


def test_objects_start_no_thread(home):
    before = len(os.listdir("/proc/self/task"))
    objects = [_vesk.VeskDb() for _ in range(8)]
    objects[0].create_board("x")
    objects[1].get_stats()
    auth = _vesk.VeskAuth()
    auth.is_logged_in()
    auth.logout()
    assert len(os.listdir("/proc/self/task")) == before


@pytest.mark.parametrize("make", [_vesk.VeskDb, _vesk.VeskAuth])
def test_without_a_usable_home_nothing_is_created(tmp_path, unusable_home, make):
    with pytest.raises(RuntimeError) as error:
        make()
    assert str(error.value) == f"Cannot determine home directory: {unusable_home}"
    assert list(tmp_path.iterdir()) == []


def test_what_the_store_creates_is_private_and_what_exists_keeps_its_mode(home, tmp_path):
    def mode(path):
        return os.stat(path).st_mode & 0o777

    _vesk.VeskDb().create_board("x")
    folder = home / ".config" / "vesk"
    assert (mode(home / ".config"), mode(folder), mode(folder / "vesk.db")) == (0o700, 0o700, 0o600)

    opened = tmp_path / "opened"
    opened.mkdir(mode=0o755)
    os.chmod(opened, 0o755)
    (opened / "shared.db").touch()
    os.chmod(opened / "shared.db", 0o644)
    _vesk.VeskDb(str(opened / "shared.db")).create_board("x")
    assert (mode(opened), mode(opened / "shared.db")) == (0o755, 0o644)


# --- create_board -----------------------------------------------------------------------

def test_create_with_title_only(db, sql):
    before = int(time.time())
    item = db.create_board("Buy milk")
    assert isinstance(item, _vesk.PyBoardData)
    assert (item.title, item.content, item.type, item.status) == ("Buy milk", "", T.Todo, S.Todo)
    assert before <= item.created_at == item.updated_at <= int(time.time())
    row = sql.execute("SELECT type_name, status, start_time, due_time, done_time, pin, favo "
                      "FROM board_data WHERE id = ?", (item.id,)).fetchone()
    assert row == ("Todo", "Todo", item.created_at + 7200, item.created_at + 7200, None, 0, 0)


def test_create_with_every_argument(db, sql):
    item = db.create_board(title="", content="# body", board_type=T.Link, status=S.Done)
    assert item.to_dict() == {
        "id": item.id, "title": "", "content": "# body", "type": "Link", "status": "Done",
        "created_at": item.created_at, "updated_at": item.updated_at,
    }
    done_time, = sql.execute("SELECT done_time FROM board_data WHERE id = ?", (item.id,)).fetchone()
    assert done_time == item.created_at == item.updated_at


def test_created_ids_are_fresh_uuids(db):
    ids = {db.create_board("x").id for _ in range(3)}
    assert len(ids) == 3
    assert all(len(i) == 36 and i == i.lower() and i[14] == "4" for i in ids)


# --- get_board --------------------------------------------------------------------------

def test_get_board_by_exact_id(db):
    item = db.create_board("x", board_type=T.Note)
    found = db.get_board(item.id)
    assert (found.id, found.title, found.type) == (item.id, "x", T.Note)
    assert db.get_board(item.id.upper()) is None
    assert db.get_board("") is None


def test_items_beyond_the_newest_thousand_are_found(db, sql):
    old = db.create_board("old one")
    sql.execute("UPDATE board_data SET created_at = 0 WHERE id = ?", (old.id,))
    clone_rows(sql, old.id, 1000, created_from=1000)
    assert db.get_board(old.id).title == "old one"
    assert db.update_board(old.id, title="still there").title == "still there"


# --- list_boards ------------------------------------------------------------------------

@pytest.fixture
def three(db, sql):
    """Three items with distinct, known orders by every sort field."""
    items = {}
    for key, title, created, updated in [
        ("b", "Banana", 100, 300), ("c", "apple", 200, 100), ("a", "Cherry", 300, 200),
    ]:
        item = db.create_board(title, board_type=T.Note if key != "c" else T.Link)
        sql.execute("UPDATE board_data SET id = ?, created_at = ?, updated_at = ? WHERE id = ?",
                    (key, created, updated, item.id))
        items[key] = title
    return items


@pytest.mark.parametrize("arguments, order", [
    ({}, "bac"),
    ({"sort_by": "updated_at", "sort_order": "asc"}, "cab"),
    ({"sort_by": "id", "sort_order": "asc"}, "abc"),
    ({"sort_by": "id"}, "cba"),
    ({"sort_by": "created_at", "sort_order": "asc"}, "bca"),
    ({"sort_by": "title", "sort_order": "asc"}, "bac"),  # byte order: capitals first
    ({"sort_by": "Title", "sort_order": "asc"}, "cab"),  # not "title": update time
    ({"sort_by": "id", "sort_order": "ASC"}, "cba"),     # not "asc": descending
    ({"sort_by": "whatever"}, "bac"),
    ({"per_page": 2}, "ba"),
    ({"page": 1, "per_page": 2}, "c"),
    ({"page": 2, "per_page": 2}, ""),
    ({"board_type": T.Note}, "ba"),
    ({"board_type": T.Link}, "c"),
    ({"board_type": T.Link, "per_page": 2}, ""),          # filtered after paging
    ({"board_type": T.Link, "page": 1, "per_page": 2}, "c"),
    ({"board_type": None, "per_page": 2}, "ba"),
    ({"per_page": 0}, ""),
    ({"page": 2**62, "per_page": 4}, ""),                # offset past the store's range
    # Page 0 starts at offset 0 whatever its size: a size past the store's range holds
    # every row; on page 1 the same size puts the offset past it.
    ({"page": 0, "per_page": 2**63}, "bac"),
    ({"page": 0, "per_page": 2**64 - 1}, "bac"),
    ({"page": 1, "per_page": 2**63}, ""),
    ({"page": 1, "per_page": 2**63 - 1}, ""),
])
def test_list_boards(db, three, arguments, order):
    assert "".join(item.id for item in db.list_boards(**arguments)) == order


def test_list_boards_positional(db, three):
    assert [i.id for i in db.list_boards(0, 3, T.Note, "id", "asc")] == ["a", "b"]


def test_list_filter_counts_unknown_type_names_as_other(db, sql):
    item = db.create_board("x")
    sql.execute("UPDATE board_data SET type_name = 'todo' WHERE id = ?", (item.id,))
    assert [i.id for i in db.list_boards(board_type=T.Other)] == [item.id]
    assert db.list_boards(board_type=T.Todo) == []


# --- update_board -----------------------------------------------------------------------

def test_update_changes_only_what_is_given(db, sql):
    item = db.create_board("title", "content", T.Note, S.Doing)
    sql.execute("UPDATE board_data SET updated_at = 5 WHERE id = ?", (item.id,))
    updated = db.update_board(item.id, content="new content")
    assert (updated.id, updated.title, updated.content, updated.type, updated.status) == (
        item.id, "title", "new content", T.Note, S.Doing)
    assert updated.created_at == item.created_at
    assert updated.updated_at >= item.updated_at


@pytest.mark.parametrize("arguments, expected", [
    ({"title": ""}, ("title", "content", T.Note, S.Todo)),
    ({"content": ""}, ("title", "content", T.Note, S.Todo)),
    ({"title": "T2", "board_type": T.Quote}, ("T2", "content", T.Quote, S.Todo)),
    ({"status": S.Archived}, ("title", "content", T.Note, S.Archived)),
    ({"title": None, "content": None, "board_type": None, "status": None},
     ("title", "content", T.Note, S.Todo)),
])
def test_update_merges_arguments_with_the_stored_item(db, arguments, expected):
    item = db.create_board("title", "content", T.Note)
    updated = db.update_board(item.id, **arguments)
    assert (updated.title, updated.content, updated.type, updated.status) == expected
    got = db.get_board(item.id)
    assert (got.title, got.content, got.type, got.status) == expected


def test_update_done_time_follows_the_status(db, sql):
    item = db.create_board("x")
    done = lambda: sql.execute("SELECT done_time FROM board_data WHERE id = ?",
                               (item.id,)).fetchone()[0]
    updated = db.update_board(item.id, status=S.Done)
    assert done() == updated.updated_at
    db.update_board(item.id, status=S.Todo)
    assert done() is None


@pytest.mark.parametrize("stored, written", [("待办", "Todo"), ("闪念", "Thought"), ("junk", "Other")])
def test_update_writes_the_type_name_back_in_english(db, sql, stored, written):
    item = db.create_board("x")
    sql.execute("UPDATE board_data SET type_name = ? WHERE id = ?", (stored, item.id))
    db.update_board(item.id)
    assert sql.execute("SELECT type_name FROM board_data WHERE id = ?",
                       (item.id,)).fetchone()[0] == written


def test_update_keeps_the_goal_type(db, sql):
    item = db.create_board("x")
    sql.execute("UPDATE board_data SET goal_type = 'weekly' WHERE id = ?", (item.id,))
    db.update_board(item.id, title="y", status=S.Doing)
    assert sql.execute("SELECT goal_type FROM board_data WHERE id = ?",
                       (item.id,)).fetchone()[0] == "weekly"


def test_update_of_a_missing_item_writes_nothing(db, sql):
    db.create_board("x")
    before = sql.execute("SELECT * FROM board_data").fetchall()
    with pytest.raises(ValueError) as error:
        db.update_board("no-such-id", title="y")
    assert type(error.value) is ValueError and str(error.value) == "Board not found"
    assert sql.execute("SELECT * FROM board_data").fetchall() == before


# --- delete_board -----------------------------------------------------------------------

def test_delete(db, sql):
    keep, gone = db.create_board("keep"), db.create_board("gone")
    assert db.delete_board(gone.id) is None
    # Remembered as the terminal remembers a delete, so an older change from another device
    # arriving later does not bring the item back.
    assert sql.execute("SELECT id, version FROM vesk_tombstones").fetchall() == [
        (gone.id, gone.updated_at)]
    assert db.get_board(gone.id) is None
    assert db.delete_board(gone.id) is None
    assert db.delete_board("never existed") is None
    assert [i.id for i in db.list_boards()] == [keep.id]


# --- search_boards ----------------------------------------------------------------------

@pytest.fixture
def corpus(db, sql):
    """Items by id, each as `to_dict()` gives it; every field differs between items."""
    rows = [
        ("p1", "Shopping list", "milk and BREAD", "Note", "Doing", 1),
        ("p2", "ÉCOLE notes", "", "Todo", "Todo", 2),
        ("p3", "block", '{"blocks":[{"delta":[{"insert":"hi"}]}]}', "Link", "Archived", 3),
        ("p4", "ΟΔΟΣ", "ends with final sigma", "Quote", "Done", 4),
    ]
    items = {}
    for key, title, content, type_name, status, created in rows:
        item = db.create_board(title, content, getattr(T, type_name), getattr(S, status))
        sql.execute("UPDATE board_data SET id = ?, created_at = ?, updated_at = ? WHERE id = ?",
                    (key, created, created + 100, item.id))
        items[key] = {"id": key, "title": title, "content": content, "type": type_name,
                      "status": status, "created_at": created, "updated_at": created + 100}
    return items


@pytest.mark.parametrize("query, found", [
    ("", ["p4", "p3", "p2", "p1"]),
    ("bread", ["p1"]),
    ("SHOPPING", ["p1"]),
    ("école", ["p2"]),
    ("delta", ["p3"]),
    ("οδος", ["p4"]),
    ("οδοσ", []),
    ("nothing", []),
])
def test_search(db, corpus, query, found):
    assert [item.to_dict() for item in db.search_boards(query)] == [corpus[k] for k in found]


def test_search_and_stats_cover_every_item(db, sql):
    first = db.create_board("needle")
    sql.execute("UPDATE board_data SET created_at = 0 WHERE id = ?", (first.id,))
    clone_rows(sql, first.id, 10_000, created_from=1)
    sql.execute("UPDATE board_data SET title = 'copy' WHERE id != ?", (first.id,))
    assert [item.id for item in db.search_boards("NEEDLE")] == [first.id]
    assert db.get_stats()["total"] == 10_001


# --- get_stats --------------------------------------------------------------------------

def test_stats_of_an_empty_database(db):
    assert db.get_stats() == {"total": 0, "by_type": {}, "by_status": {}}


def test_stats_count_stored_texts_newest_first(db, sql):
    for title, type_name, status, created in [
        ("a", "Note", "Done", 1), ("b", "待办", "Todo", 2), ("c", "Note", "done", 3),
        ("d", "Todo", "Todo", 4),
    ]:
        item = db.create_board(title)
        sql.execute("UPDATE board_data SET type_name = ?, status = ?, created_at = ? WHERE id = ?",
                    (type_name, status, created, item.id))
    stats = db.get_stats()
    assert list(stats) == ["total", "by_type", "by_status"]
    assert stats["total"] == 4
    assert list(stats["by_type"].items()) == [("Todo", 1), ("Note", 2), ("待办", 1)]
    assert list(stats["by_status"].items()) == [("Todo", 2), ("done", 1), ("Done", 1)]


# --- Failures ---------------------------------------------------------------------------

def test_a_failing_store_call_raises_and_the_object_stays_usable(db, sql):
    sql.execute("CREATE TRIGGER refuse BEFORE INSERT ON board_data WHEN NEW.title = 'boom' "
                "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END")
    with pytest.raises(RuntimeError) as error:
        db.create_board("boom")
    assert type(error.value) is RuntimeError
    assert str(error.value) == "Query Error: error returned from database: (code: 1811) refused by trigger"
    assert db.create_board("fine").title == "fine"
    assert db.get_stats()["total"] == 1



@pytest.mark.parametrize("read", [
    lambda db, id: db.list_boards(),
    lambda db, id: db.get_board(id),
    lambda db, id: db.update_board(id, title="y"),
    lambda db, id: db.search_boards(""),
    lambda db, id: db.get_stats(),
])
def test_every_read_reports_a_damaged_row(db, sql, read):
    item = db.create_board("x")
    sql.execute("UPDATE board_data SET status = x'00ff' WHERE id = ?", (item.id,))
    with pytest.raises(RuntimeError, match="^Type Error: column 'status' holds a"):
        read(db, item.id)
    sql.execute("UPDATE board_data SET status = 'Doing' WHERE id = ?", (item.id,))
    assert read(db, item.id) is not None


def test_empty_pages_do_not_reach_the_store(db, sql):
    item = db.create_board("x")
    sql.execute("UPDATE board_data SET status = x'00' WHERE id = ?", (item.id,))
    with pytest.raises(RuntimeError):
        db.list_boards()
    assert db.list_boards(per_page=0) == []
    assert db.list_boards(page=2**63, per_page=2) == []
    assert db.list_boards(page=1, per_page=2**64 - 1) == []


def test_every_parameter_by_keyword(home):
    db = _vesk.VeskDb(db_path=str(home / "kw.db"))
    item = db.create_board(title="t", content="c", board_type=T.Note, status=S.Doing)
    assert db.get_board(id=item.id).title == "t"
    updated = db.update_board(id=item.id, title="u", content="v", board_type=T.Link, status=S.Done)
    assert (updated.title, updated.content, updated.type, updated.status) == ("u", "v", T.Link, S.Done)
    assert [i.id for i in db.list_boards(page=0, per_page=5, board_type=T.Link, sort_by="title",
                                         sort_order="asc")] == [item.id]
    assert [i.id for i in db.search_boards(query="U")] == [item.id]
    assert db.delete_board(id=item.id) is None
    assert db.get_stats()["total"] == 0
