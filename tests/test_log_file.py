"""The log file, ~/.config/vesk/vesk.log: a terminal run writes its warnings and errors there
(VESK_LOG raises the level); the Python calls write it only when VESK_LOG is set."""

import re
import subprocess
import sys

import pytest

from conftest import BUILD_DIR
from test_run_tui import back_in_the_shell, pane_factory  # noqa: F401 (fixture)
from test_run_tui_sync import free_port, logged_in, write_config  # noqa: F401 (fixture)
from tui_pane import wait_until


@pytest.mark.parametrize("level, info_logged", [(None, False), ("info", True)])
def test_a_run_writes_a_refused_broker_to_the_log_and_nothing_on_the_terminal(
        home, logged_in, pane_factory, level, info_logged):  # noqa: F811
    write_config(home, free_port())
    pane = pane_factory(env={"VESK_LOG": level} if level else None)
    log = home / ".config" / "vesk" / "vesk.log"
    wait_until(lambda: log.exists() and "Connection refused" in log.read_text())
    pane.type("q")
    back_in_the_shell(pane, 0)
    text = log.read_text()
    assert re.search(r"\[error\] .*Connection refused", text), text
    assert ("[info] Logged in as alice, starting IM service..." in text) == info_logged
    # Only the status line tells of it on screen: no error text was printed over the run.
    assert "MQTT Error" not in pane.screen()


# Two lines of the Python classes: an account change (info) and a failure raised (error).
PYTHON_CALLS = """
try:
    _vesk.VeskDb(os.environ["HOME"])  # a folder: it cannot be opened as a board
except RuntimeError:
    pass
_vesk.VeskAuth().logout()
"""
FAILURE = "[vesk_module] [error] VeskDb() failed: "
LOGGED_OUT = "[vesk_module] [info] Logged out"


def run_python(home, code, env=None):
    environment = {"HOME": str(home), "PATH": "/usr/bin:/bin",
                   "PYTHONPATH": str(BUILD_DIR / "python"), **(env or {})}
    subprocess.run([sys.executable, "-c", "import os, _vesk\n" + code], env=environment,
                   stdin=subprocess.DEVNULL, check=True)
    log = home / ".config" / "vesk" / "vesk.log"
    return log.read_text() if log.exists() else None


@pytest.mark.parametrize("level, lines", [
    (None, None), ("", None), ("error", [FAILURE]), ("info", [FAILURE, LOGGED_OUT]),
])
def test_the_python_calls_write_their_lines_only_when_asked(home, level, lines):
    text = run_python(home, PYTHON_CALLS, None if level is None else {"VESK_LOG": level})
    if lines is None:
        assert text is None
        return
    assert [line for line in (FAILURE, LOGGED_OUT) if line in text] == lines, text


# VESK_LOG as _vesk is imported, then during the run; the Python calls after the run write what
# the import asked for. The run fails at once, its input not being a terminal: it opens and
# closes its log file all the same.
@pytest.mark.parametrize("at_import, during_run, lines", [
    (None, "debug", []),
    (None, None, []),
    ("error", "debug", [FAILURE]),
    ("info", None, [FAILURE, LOGGED_OUT]),
])
def test_a_run_leaves_the_log_file_as_it_found_it(home, at_import, during_run, lines):
    code = ("os.environ.pop('VESK_LOG', None)\n"
            + (f"os.environ['VESK_LOG'] = {during_run!r}\n" if during_run else "")
            + "try:\n    _vesk.run_tui()\nexcept RuntimeError:\n    pass\n"
            + "os.environ.pop('VESK_LOG', None)\n" + PYTHON_CALLS)
    text = run_python(home, code, {"VESK_LOG": at_import} if at_import else None)
    # The run wrote at its own level.
    assert ("running TUI without IM sync" in text) == (during_run == "debug"), text
    assert [line for line in (FAILURE, LOGGED_OUT) if line in text] == lines, text
