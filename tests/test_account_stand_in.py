"""The account stand-in of the tests started by hand, as the README has it for trying sync on
one machine: until a reply is set, it logs any user in."""

import pathlib
import subprocess
import sys

import _vesk

STAND_IN = pathlib.Path(__file__).resolve().parent / "fake_account_server.py"


def test_the_stand_in_started_by_hand_logs_any_user_in(home, monkeypatch):
    process = subprocess.Popen([sys.executable, str(STAND_IN)], stdout=subprocess.PIPE, text=True)
    try:
        port = int(process.stdout.readline())
        monkeypatch.setenv("VESK_SERVER_URL", f"http://127.0.0.1:{port}")
        auth = _vesk.VeskAuth()
        user = auth.login("alice", "secret")
        assert (user.user_acc, user.user_addr) == ("alice", "alice")
        assert auth.is_logged_in() is True
    finally:
        process.terminate()
        process.wait()
        process.stdout.close()
