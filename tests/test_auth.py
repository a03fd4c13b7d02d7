"""VeskAuth against a local account server: login, the user row, the credential file,
logout and the login state."""

import json
import os
import re
import sqlite3
import stat
import time

import pytest

import _vesk
from fake_account_server import FakeAccountServer, closed_port_url

LOGIN_PATH = "/api/v2/users_login"
SEVEN_DAYS = 604800

FULL_REPLY = {
    "status": "success",
    "msg": "welcome",
    "data": {
        "token": "tok-1",
        "user_addr": "addr-1",
        "user_nick_name": "Alice",
        "user_avatar_url": "https://img.example/a.png",
        "user_gender": "f",
        "user_sign": "hello",
        "client_id": "client-1",
        "unused": [1, 2],
    },
}


@pytest.fixture
def server():
    s = FakeAccountServer()
    yield s
    s.close()


@pytest.fixture
def auth(home, server, monkeypatch):
    monkeypatch.setenv("VESK_SERVER_URL", server.url)
    return _vesk.VeskAuth()


def credential_path(home):
    return home / ".config" / "vesk" / "credential"


def user_rows(home):
    path = home / ".config" / "vesk" / "vesk.db"
    if not path.exists():
        return []
    with sqlite3.connect(path) as db:
        if not db.execute("SELECT name FROM sqlite_master WHERE name = 'users_talmek'").fetchall():
            return []
        return db.execute(
            "SELECT user_nick_name, user_addr, user_avatar_url, user_acc, user_password,"
            " user_gender, user_sign, client_id FROM users_talmek ORDER BY user_addr"
        ).fetchall()


def plaintext_size(username, password, token, created_at):
    text = json.dumps(
        {"username": username, "password": password, "token": token,
         "created_at": created_at, "expires_at": created_at + SEVEN_DAYS},
        separators=(",", ":"), ensure_ascii=False)
    return len(text.encode())


def test_login_stores_the_user_and_the_credential(auth, server, home, capfd):
    server.reply(FULL_REPLY)
    capfd.readouterr()

    user = auth.login("alice", "s3cret")

    assert isinstance(user, _vesk.PyUser)
    assert (user.user_id, user.user_nick_name, user.user_acc, user.user_addr) == (
        "addr-1", "Alice", "alice", "addr-1")
    assert repr(user) == "PyUser(user_id='addr-1', nick_name='Alice')"
    assert capfd.readouterr().out == (
        f"API initialized with credentials for base URL: {server.url}\n"
        f"login url: {server.url}{LOGIN_PATH}\n")

    assert user_rows(home) == [("Alice", "addr-1", "https://img.example/a.png", "alice", "s3cret",
                                "f", "hello", "client-1")]
    info = credential_path(home).stat()
    assert info.st_size == plaintext_size("alice", "s3cret", "tok-1", int(time.time())) + 28
    assert stat.S_IMODE(info.st_mode) == 0o600
    assert auth.is_logged_in() is True
    assert auth.get_username() == "alice"

    [request] = server.requests
    assert request.method == "POST"
    assert request.path == LOGIN_PATH
    assert request.header("Content-Type") == "application/x-www-form-urlencoded"
    assert request.header("Authorization") is None
    assert request.body == b"user_acc=alice&user_password=s3cret"


def test_login_with_only_a_token_falls_back_to_the_user_name(auth, server, home):
    server.reply({"status": "success", "data": {"token": ""}})

    user = auth.login(username="bob", password="pw")

    assert (user.user_id, user.user_nick_name, user.user_acc, user.user_addr) == (
        "bob", "bob", "bob", "bob")
    assert user_rows(home) == [("bob", "bob", None, "bob", "pw", None, None, None)]
    assert auth.is_logged_in() is True


def test_form_body_is_encoded_byte_for_byte(auth, server):
    server.reply({"status": "success", "data": {"token": "t"}})

    auth.login("a b&c=d~é", "p&=~ ü+%/")

    assert server.requests[0].body == (
        b"user_acc=a+b%26c%3Dd%7E%C3%A9&user_password=p%26%3D%7E+%C3%BC%2B%25%2F")


def test_a_success_body_counts_whatever_the_http_status(auth, server, home):
    server.reply({"status": "success", "data": {"token": "t", "user_addr": "x"}}, status=500)
    assert auth.login("carol", "pw").user_addr == "x"
    assert auth.is_logged_in() is True


@pytest.mark.parametrize("body, text", [
    ({"status": "error", "msg": "Wrong password", "data": {"token": "t"}},
     r"Request failed: Wrong password"),
    ({"status": "error", "msg": ""}, r"Request failed: "),
    ({"status": "Success", "data": {"token": "t"}}, r"Request failed: Login failed"),
    ({"status": "error", "msg": None}, r"Request failed: Login failed"),
    ({"status": "success"}, r"Parse error: No data in response"),
    ({"status": "success", "msg": "ok", "data": None}, r"Parse error: No data in response"),
    ({"status": "success", "data": {"user_addr": "a"}}, r"Parse error: No token in response"),
    ({"status": "success", "data": {"token": 42}}, r"Parse error: No token in response"),
    ({"status": "success", "data": "token"}, r"Parse error: No token in response"),
    ("<html>not json</html>", r"Parse error: expected value at line 1 column 1"),
    ("", r"Parse error: EOF while parsing a value at line 1 column 0"),
    ('{"status":"success","data":{"token":"t"}} trailing',
     r"Parse error: trailing characters at line 1 column 43"),
    ({"data": {"token": "t"}}, r"Parse error: missing field `status` at line 1 column 24"),
])
def test_refused_logins_write_nothing(auth, server, home, body, text):
    server.reply(body)

    with pytest.raises(RuntimeError) as error:
        auth.login("alice", "pw")

    assert re.fullmatch(text, str(error.value))
    assert user_rows(home) == []
    assert not credential_path(home).exists()
    assert auth.is_logged_in() is False


def test_unreachable_server_is_a_request_failure(home, monkeypatch):
    monkeypatch.setenv("VESK_SERVER_URL", closed_port_url())
    auth = _vesk.VeskAuth()

    with pytest.raises(RuntimeError) as error:
        auth.login("alice", "pw")

    assert re.fullmatch(r"Request failed: Failed to connect to 127\.0\.0\.1 port \d+ after \d+ ms: "
                        r"Couldn't connect to server", str(error.value))
    assert user_rows(home) == []
    assert not credential_path(home).exists()


def test_unopenable_database_fails_before_any_request(auth, server, home, capfd):
    (home / ".config" / "vesk" / "vesk.db").mkdir(parents=True)
    server.reply(FULL_REPLY)
    capfd.readouterr()

    with pytest.raises(RuntimeError, match=r"^Database initialization failed: "):
        auth.login("alice", "pw")

    assert server.requests == []
    assert capfd.readouterr().out == ""
    assert not credential_path(home).exists()


def test_logout_removes_the_credential(auth, server, home):
    assert auth.logout() is None
    server.reply(FULL_REPLY)
    auth.login("alice", "pw")

    assert auth.logout() is None

    assert not credential_path(home).exists()
    assert auth.is_logged_in() is False
    assert auth.get_username() is None
    assert auth.logout() is None
    assert len(user_rows(home)) == 1


@pytest.mark.parametrize("content", [b"short", os.urandom(64)])
def test_unreadable_credential_counts_as_logged_out(auth, home, content):
    path = credential_path(home)
    path.parent.mkdir(parents=True)
    path.write_bytes(content)

    assert auth.is_logged_in() is False
    assert auth.get_username() is None
    assert auth.logout() is None
    assert not path.exists()


def test_logout_that_cannot_remove_the_file_raises(auth, home):
    # A non-empty directory in the file's place cannot be removed, even with privileges.
    path = credential_path(home)
    (path / "inside").mkdir(parents=True)

    with pytest.raises(RuntimeError, match=r"^IO error: "):
        auth.logout()
    assert path.exists()


def test_credential_path_is_fixed_at_construction(server, home, monkeypatch, tmp_path_factory):
    monkeypatch.setenv("VESK_SERVER_URL", server.url)
    auth = _vesk.VeskAuth()
    elsewhere = tmp_path_factory.mktemp("elsewhere")
    monkeypatch.setenv("HOME", str(elsewhere))
    server.reply(FULL_REPLY)

    # The database follows HOME at call time; the credential stays under the first home,
    # whose configuration directory does not exist, so its write fails without failing
    # the login.
    assert auth.login("alice", "pw").user_addr == "addr-1"

    assert len(user_rows(elsewhere)) == 1
    assert user_rows(home) == []
    assert not credential_path(home).exists()
    assert not credential_path(elsewhere).exists()
    assert auth.is_logged_in() is False


def test_a_second_login_replaces_the_row_and_the_credential(auth, server, home):
    server.reply(FULL_REPLY)
    auth.login("alice", "old")
    first = credential_path(home).read_bytes()
    server.reply({"status": "success", "data": {"token": "tok-2", "user_addr": "addr-1"}})

    user = auth.login("alice2", "new")

    assert user.user_nick_name == "alice2"
    assert user_rows(home) == [("alice2", "addr-1", None, "alice2", "new", None, None, None)]
    assert credential_path(home).read_bytes()[:12] != first[:12]
    assert auth.get_username() == "alice2"


def test_argument_binding(auth):
    with pytest.raises(TypeError, match=r"^VeskAuth\.login\(\) missing 2 required positional "
                                        r"arguments: 'username' and 'password'$"):
        auth.login()
    with pytest.raises(TypeError, match=r"^argument 'password': 'bytes' object cannot be "):
        auth.login("alice", b"pw")
    with pytest.raises(TypeError):
        _vesk.VeskAuth(1)
    with pytest.raises(TypeError):
        auth.logout(1)


def test_default_server_is_the_built_in_https_host(home, monkeypatch, capfd):
    # An empty variable keeps the built-in server. The request goes to a proxy on a closed
    # local port, so no name is looked up and nothing leaves the machine.
    monkeypatch.setenv("VESK_SERVER_URL", "")
    for name in ["HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"]:
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("https_proxy", closed_port_url())
    auth = _vesk.VeskAuth()
    capfd.readouterr()

    with pytest.raises(RuntimeError) as error:
        auth.login("alice", "pw")

    assert re.fullmatch(r"Request failed: Failed to connect to 127\.0\.0\.1 port \d+ after \d+ ms: "
                        r"Couldn't connect to server", str(error.value))
    assert capfd.readouterr().out == (
        "API initialized with credentials for base URL: https://api.vesk.example\n"
        "login url: https://api.vesk.example/api/v2/users_login\n")
