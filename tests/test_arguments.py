"""Argument binding and conversion, as every method of the module applies them."""

import ctypes
import gc

import pytest

import _vesk

T = _vesk.PyBoardDataType
S = _vesk.PyBoardDataStatus


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


BINDING = [
    (lambda db: db.get_board(),
     "VeskDb.get_board() missing 1 required positional argument: 'id'"),
    (lambda db: db.update_board(title="t"),
     "VeskDb.update_board() missing 1 required positional argument: 'id'"),
    (lambda db: db.get_board("a", "b"),
     "VeskDb.get_board() takes 1 positional arguments but 2 were given"),
    (lambda db: db.create_board("t", None, None, None, None),
     "VeskDb.create_board() takes from 1 to 4 positional arguments but 5 were given"),
    (lambda db: db.list_boards(0, 20, None, "id", "asc", 1),
     "VeskDb.list_boards() takes from 0 to 5 positional arguments but 6 were given"),
    (lambda db: db.get_board(ident="x"),
     "VeskDb.get_board() got an unexpected keyword argument 'ident'"),
    (lambda db: db.create_board("t", title="u"),
     "VeskDb.create_board() got multiple values for argument 'title'"),
    (lambda db: _vesk.VeskDb("a", "b"),
     "VeskDb.__new__() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda db: _vesk.VeskDb(path="a"),
     "VeskDb.__new__() got an unexpected keyword argument 'path'"),
]


@pytest.mark.parametrize("call, text", BINDING)
def test_binding_refusals(db, call, text):
    with pytest.raises(TypeError) as error:
        call(db)
    assert str(error.value) == text


def test_interpreter_refuses_arguments_of_no_argument_methods(db):
    with pytest.raises(TypeError, match="takes no arguments"):
        db.get_stats(1)


CONVERSION = [
    (lambda db: db.create_board(1), "title", "int", "str"),
    (lambda db: db.create_board(None), "title", "NoneType", "str"),
    (lambda db: db.create_board("t", b"c"), "content", "bytes", "str"),
    (lambda db: db.create_board("t", board_type=0), "board_type", "int", "PyBoardDataType"),
    (lambda db: db.create_board("t", board_type="Todo"), "board_type", "str", "PyBoardDataType"),
    (lambda db: db.create_board("t", board_type=S.Todo), "board_type", "PyBoardDataStatus",
     "PyBoardDataType"),
    (lambda db: db.create_board("t", status=T.Todo), "status", "PyBoardDataType",
     "PyBoardDataStatus"),
    (lambda db: db.create_board("t", status=2), "status", "int", "PyBoardDataStatus"),
    (lambda db: db.get_board(None), "id", "NoneType", "str"),
    (lambda db: db.list_boards(board_type=1), "board_type", "int", "PyBoardDataType"),
    (lambda db: db.list_boards(sort_by=None), "sort_by", "NoneType", "str"),
    (lambda db: db.list_boards(sort_order=1), "sort_order", "int", "str"),
    (lambda db: db.update_board("x", content=3), "content", "int", "str"),
    (lambda db: db.update_board("x", status="Done"), "status", "str", "PyBoardDataStatus"),
    (lambda db: db.delete_board(7), "id", "int", "str"),
    (lambda db: db.search_boards(["q"]), "query", "list", "str"),
    (lambda db: _vesk.VeskDb(1), "db_path", "int", "str"),
]


@pytest.mark.parametrize("call, parameter, given, target", CONVERSION)
def test_conversion_refusals(db, call, parameter, given, target):
    with pytest.raises(TypeError) as error:
        call(db)
    assert str(error.value) == (
        f"argument '{parameter}': '{given}' object cannot be converted to '{target}'")
    assert db.get_stats()["total"] == 0


@pytest.mark.parametrize("page, exception, text", [
    (None, TypeError, "argument 'page': 'NoneType' object cannot be interpreted as an integer"),
    (1.5, TypeError, "argument 'page': 'float' object cannot be interpreted as an integer"),
    ("0", TypeError, "argument 'page': 'str' object cannot be interpreted as an integer"),
    (-1, OverflowError, "can't convert negative int to unsigned"),
    (Index(-1), OverflowError, "can't convert negative int to unsigned"),
    (2**64, OverflowError, "int too big to convert"),
])
@pytest.mark.parametrize("parameter", ["page", "per_page"])
def test_integer_refusals(db, parameter, page, exception, text):
    with pytest.raises(exception) as error:
        db.list_boards(**{parameter: page})
    assert type(error.value) is exception
    assert str(error.value) == text.replace("'page'", f"'{parameter}'")


@pytest.mark.parametrize("value", [True, Index(1), 2**64 - 1])
def test_integers_through_the_index_protocol(db, value):
    assert db.list_boards(page=value, per_page=1) == []


def test_text_that_cannot_be_utf8_passes_the_interpreter_error(db):
    with pytest.raises(UnicodeEncodeError):
        db.create_board("\ud800")
    assert db.get_stats()["total"] == 0


def test_first_refusal_in_parameter_order_wins(db):
    with pytest.raises(TypeError, match="^argument 'title'"):
        db.create_board(1, 2, 3, 4)
    with pytest.raises(TypeError, match="^argument 'per_page'"):
        db.list_boards(0, "x", 1, 2, 3)


def test_bound_arguments_outlive_a_keyword_dict_emptied_during_conversion(db):
    # A C caller may pass a dict that it still owns; `__index__` of an earlier argument can
    # empty it while later arguments wait to be converted.
    for title in ["b", "c", "a"]:
        db.create_board(title)
    call = ctypes.pythonapi.PyObject_Call
    call.restype = ctypes.py_object
    call.argtypes = [ctypes.py_object] * 3

    class Emptying:
        def __index__(self):
            kwargs.clear()
            gc.collect()
            [bytearray(64) for _ in range(10_000)]
            return 0

    for _ in range(20):
        kwargs = {"page": Emptying(), "per_page": 10**3 + 0, "sort_by": "".join(["ti", "tle"]),
                  "sort_order": "".join(["as", "c"])}
        assert [item.title for item in call(db.list_boards, (), kwargs)] == ["a", "b", "c"]
