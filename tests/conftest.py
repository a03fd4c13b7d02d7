import os
import pathlib
import sqlite3
import sys

import pytest

BUILD_DIR = pathlib.Path(
    os.environ.get("VESK_BUILD_DIR", pathlib.Path(__file__).resolve().parent.parent / "build")
)
# The freshly built module, never an installed copy.
sys.path.insert(0, str(BUILD_DIR / "python"))


@pytest.fixture
def home(tmp_path, monkeypatch):
    """A temporary home directory: nothing touches the real configuration."""
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.delenv("USERPROFILE", raising=False)
    return tmp_path


@pytest.fixture(params=[(None, "HOME is not set"), ("", "HOME is empty"),
                        ("relative", "HOME is not an absolute path: relative")],
                ids=["unset", "empty", "relative"])
def unusable_home(request, tmp_path, monkeypatch):
    """No usable home, in an empty working folder; the reason the module gives."""
    home, why = request.param
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("USERPROFILE", raising=False)
    if home is None:
        monkeypatch.delenv("HOME", raising=False)
    else:
        monkeypatch.setenv("HOME", home)
    return why


@pytest.fixture
def db_path(home):
    return home / ".config" / "vesk" / "vesk.db"


@pytest.fixture
def db(home):
    import _vesk

    return _vesk.VeskDb()


@pytest.fixture
def sql(db, db_path):
    """A second connection to the same file, for arranging rows the API cannot make."""
    connection = sqlite3.connect(db_path, isolation_level=None)
    yield connection
    connection.close()
