"""The two enumeration classes: members, texts, conversions and comparisons."""

import pytest

import _vesk

T = _vesk.PyBoardDataType
S = _vesk.PyBoardDataStatus

TYPES = [
    ("Todo", "待办"), ("Thought", "思考"), ("Note", "笔记"), ("Diary", "日记"),
    ("Clip", "碎碎念"), ("Image", "图片"), ("Link", "链接"), ("Word", "单词"),
    ("Video", "视频"), ("Audio", "声音"), ("Prompt", "提示词"), ("Feed", "Feed流"),
    ("Book", "书籍"), ("Paper", "论文"), ("Transaction", "记账"), ("Quote", "慧语"),
    ("Group", "分组"), ("Other", "其他"),
]
STATUSES = ["Todo", "Doing", "Done", "Archived"]


@pytest.mark.parametrize("code, name, label", [(i, n, l) for i, (n, l) in enumerate(TYPES)])
def test_type_members(code, name, label):
    member = getattr(T, name)
    assert type(member) is T
    assert int(member) == code
    assert str(member) == member.as_str() == name
    assert member.label() == label
    assert repr(member) == f"PyBoardDataType::{name}"


@pytest.mark.parametrize("code, name", list(enumerate(STATUSES)))
def test_status_members(code, name):
    member = getattr(S, name)
    assert int(member) == code
    assert str(member) == member.as_str() == name
    assert repr(member) == f"PyBoardDataStatus::{name}"
    assert not hasattr(member, "label")


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("left, right, equal", [
    (T.Note, 2, True),
    (2, T.Note, True),
    (T.Thought, True, True),
    (T.Todo, False, True),
    (T.Todo, 0, True),
    (S.Done, 2, True),
    (T.Note, Index(2), True),
    (T.Note, T.Note, True),
    (T.Note, T.Link, False),
    (T.Todo, S.Todo, False),
    (S.Todo, T.Todo, False),
    (T.Todo, "Todo", False),
    (T.Todo, 2**70, False),
    (T.Todo, 0.0, False),
    (T.Other, 17, True),
])
def test_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)


def test_no_ordering_no_hash_no_index():
    with pytest.raises(TypeError):
        T.Todo < T.Note
    with pytest.raises(TypeError):
        S.Todo >= 0
    with pytest.raises(TypeError):
        hash(T.Todo)
    with pytest.raises(TypeError):
        {S.Done}
    with pytest.raises(TypeError):
        [1, 2, 3][T.Thought]


def test_members_are_plain_class_attributes():
    assert T.Todo is T.Todo
    with pytest.raises(TypeError):
        iter(T)
    assert T.__hash__ is None
