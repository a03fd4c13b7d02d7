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


@pytest.mark.parametrize("level, written", [(None, False), ("", False), ("debug", True)])
def test_the_python_calls_write_the_file_only_when_asked(home, level, written):
    env = {"HOME": str(home), "PATH": "/usr/bin:/bin", "PYTHONPATH": str(BUILD_DIR / "python")}
    if level is not None:
        env["VESK_LOG"] = level
    subprocess.run([sys.executable, "-c", "import _vesk; _vesk.VeskDb().list_boards()"],
                   env=env, check=True)
    assert (home / ".config" / "vesk" / "vesk.log").exists() == written
