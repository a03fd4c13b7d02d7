"""PyBoardData and the instance rules shared by every class."""

import weakref

import pytest

import _vesk

T = _vesk.PyBoardDataType
S = _vesk.PyBoardDataStatus


@pytest.fixture
def item(db):
    return db.create_board("It's mine", "body", T.Link, S.Done)


def test_properties(item):
    assert [type(getattr(item, p)) for p in
            ["id", "title", "content", "type", "status", "created_at", "updated_at"]] == [
        str, str, str, T, S, int, int]
    assert (item.title, item.content, item.type, item.status) == ("It's mine", "body", T.Link, S.Done)


def test_enum_properties_are_new_equal_objects(item):
    assert item.type == T.Link and item.type is not T.Link
    assert item.type is not item.type
    assert item.status == S.Done and item.status is not S.Done


def test_to_dict_order_and_texts(item):
    d = item.to_dict()
    assert list(d) == ["id", "title", "content", "type", "status", "created_at", "updated_at"]
    assert (d["type"], d["status"]) == ("Link", "Done")
    assert d["id"] == item.id and d["created_at"] == item.created_at
    assert item.to_dict() is not d


def test_representation_inserts_texts_unescaped(db):
    note = db.create_board("It's \"quoted\"", board_type=T.Note)
    text = f"PyBoardData(id='{note.id}', title='It's \"quoted\"', type=Note)"
    assert repr(note) == str(note) == text


@pytest.mark.parametrize("stored_status, status", [
    ("Todo", S.Todo), ("Doing", S.Doing), ("Done", S.Done), ("Archived", S.Archived),
    ("done", S.Todo), (" Done", S.Todo), ("", S.Todo), ("Finished", S.Todo),
])
def test_stored_status_texts(db, sql, stored_status, status):
    item = db.create_board("x")
    sql.execute("UPDATE board_data SET status = ? WHERE id = ?", (stored_status, item.id))
    got = db.get_board(item.id)
    assert got.status == status and got.to_dict()["status"] == str(status)


@pytest.mark.parametrize("stored_name, type_", [
    ("Link", T.Link), ("待办", T.Todo), ("闪念", T.Thought), ("思考", T.Thought),
    ("笔记", T.Note), ("todo", T.Other), ("日记", T.Other), ("", T.Other), ("Unknown", T.Other),
])
def test_stored_type_names(db, sql, stored_name, type_):
    item = db.create_board("x")
    sql.execute("UPDATE board_data SET type_name = ? WHERE id = ?", (stored_name, item.id))
    got = db.get_board(item.id)
    assert got.type == type_ and got.to_dict()["type"] == str(type_)


@pytest.fixture
def instances(db, item):
    return {"VeskDb": db, "VeskAuth": _vesk.VeskAuth(), "PyBoardData": item,
            "PyBoardDataType": T.Note, "PyBoardDataStatus": S.Doing}


@pytest.mark.parametrize("name", ["VeskDb", "VeskAuth", "PyBoardData", "PyBoardDataType",
                                  "PyBoardDataStatus"])
def test_instances_have_no_dict_and_no_weak_references(instances, name):
    instance = instances[name]
    with pytest.raises(AttributeError):
        instance.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(instance)


@pytest.mark.parametrize("prop", ["id", "title", "content", "type", "status", "created_at"])
def test_properties_are_read_only(item, prop):
    with pytest.raises(AttributeError):
        setattr(item, prop, getattr(item, prop))


def test_records_compare_and_hash_by_identity(db, item):
    again = db.get_board(item.id)
    assert again != item and again == again
    for instance in (item, again, db, _vesk.VeskAuth()):
        assert type(instance).__hash__ is object.__hash__
        assert hash(instance) == object.__hash__(instance)
    assert len({item, again, db}) == 3
