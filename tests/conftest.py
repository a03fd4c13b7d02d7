import os
import pathlib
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
