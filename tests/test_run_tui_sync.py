"""`run_tui()` with board sync, end to end: a real mosquitto broker on 127.0.0.1, a credential
from logging in against the local account server, and the command-line MQTT clients as the
user's other device."""

import json
import os
import random
import signal
import socket
import sqlite3
import subprocess
import time
import uuid
from contextlib import closing

import pytest

import _vesk
from fake_account_server import FakeAccountServer
from test_run_tui import back_in_the_shell, pane_factory  # noqa: F401 (fixture)
from tui_pane import TuiPane, wait_until

ADDRESS = "addr1"
ROOM_TOPIC = f"messages/zavik_{ADDRESS}"
ONLINE = "Online │ alice"


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
        return True
    except OSError:
        return False


class Broker:
    def __init__(self, workdir, port=None, settings=""):
        self.port = port or free_port()
        conf = workdir / "mosquitto.conf"
        conf.write_text(f"listener {self.port} 127.0.0.1\nallow_anonymous true\n" + settings
                        + ("user root\n" if os.geteuid() == 0 else ""))
        self._process = subprocess.Popen(["mosquitto", "-c", str(conf)],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while not accepts(self.port):
            assert time.monotonic() < deadline, "mosquitto did not start"
            time.sleep(0.02)

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait()


@pytest.fixture
def broker(tmp_path):
    b = Broker(tmp_path)
    yield b
    b.stop()


@pytest.fixture
def logged_in(home, monkeypatch):
    """A credential and the `users_talmek` row of "alice", as a login leaves them."""
    server = FakeAccountServer()
    try:
        server.reply({"status": "success", "msg": "ok",
                      "data": {"token": "tok", "user_addr": ADDRESS, "user_nick_name": "Alice"}})
        monkeypatch.setenv("VESK_SERVER_URL", server.url)
        _vesk.VeskAuth().login("alice", "secret")
    finally:
        server.close()


def write_config(home, port, username="alice"):
    folder = home / ".config" / "vesk"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "config.toml").write_text(
        'api_url = "http://127.0.0.1/api/v1"\n'
        'im_broker_url = "127.0.0.1"\n'
        f"mqtt_port = {port}\n"
        'base_url = "https://127.0.0.1"\n'
        f'username = "{username}"\n'
        "\n[database]\n"
        'path = "vesk.db"\n')


def envelope_message(title, item_id=None):
    now_ms = int(time.time() * 1000)
    package = {"id": item_id or str(uuid.uuid4()), "typeName": "Todo", "title": title,
               "content": "sent from the phone", "status": "Todo", "createdAt": now_ms,
               "updatedAt": now_ms, "startTime": now_ms, "pin": False, "favo": False,
               "share": False}
    envelope = json.dumps({"package": package, "text": "内容更新"}, sort_keys=True,
                          ensure_ascii=False)
    return json.dumps({"id": str(uuid.uuid4()), "type": "ChatText", "fromId": f"zavik_{ADDRESS}",
                       "fromName": "phone", "roomId": f"zavik_{ADDRESS}", "text": envelope},
                      ensure_ascii=False)


class Subscriber:
    """mosquitto_sub on the board-sync room, ready once the broker acknowledged it."""

    def __init__(self, port, count):
        self._process = subprocess.Popen(
            ["stdbuf", "-oL", "mosquitto_sub", "-d", "-p", str(port), "-t", ROOM_TOPIC, "-q", "1",
             "-C", str(count), "-W", "30"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in self._process.stdout:
            if "SUBACK" in line:
                break

    def payloads(self):
        lines = list(self._process.stdout)
        self._process.wait()
        return [json.loads(line) for line in lines if line.startswith("{")]


def test_board_sync_arrives_on_screen_and_local_changes_are_published(
        home, broker, logged_in, pane_factory):  # noqa: F811
    write_config(home, broker.port)
    pane = pane_factory()
    pane.wait_for(ONLINE)
    assert "\x1b[38;2;52;211;153m● Online" in pane.screen(colours=True)  # the success green
    subscriber = Subscriber(broker.port, 2)

    # From the other device: a new row and one unread message.
    subprocess.run(["mosquitto_pub", "-p", str(broker.port), "-q", "1", "-t", ROOM_TOPIC,
                    "-m", envelope_message("From the phone")], check=True)
    screen = pane.wait_for(lambda s: "From the phone" in s and "✉ 1" in s)
    assert "No todos for today" not in screen
    assert [item.content for item in _vesk.VeskDb().list_boards()] == ["sent from the phone"]

    # A quick add is published to the room as a board-sync envelope.
    pane.type("/")
    pane.type("Sent from the pane")
    pane.keys("Enter")
    pane.wait_for("✉ 2")  # its own echo from the room
    published = subscriber.payloads()[-1]
    assert published["fromId"] == f"zavik_{ADDRESS}"
    sync = json.loads(published["text"])
    assert sync["text"] == "内容更新"
    assert sync["package"]["title"] == "Sent from the pane"

    pane.type("q")
    back_in_the_shell(pane, 0)
    assert pane.outcome == "None"

    # What the program made is its user's alone; the configuration the test wrote keeps its mode.
    folder = home / ".config" / "vesk"
    modes = {path.name: path.stat().st_mode & 0o777 for path in [folder, *folder.iterdir()]}
    assert modes.pop("config.toml") == 0o666 & ~current_umask()
    assert modes == {"vesk": 0o700, "vesk.db": 0o600, "vesk.log": 0o600, "credential": 0o600,
                     "device_id": 0o600, "connection.lock": 0o600, "recovered": 0o700}


def test_connection_errors_stay_off_the_screen_while_it_is_held(
        home, broker, logged_in, pane_factory, tmp_path):  # noqa: F811
    write_config(home, broker.port)
    pane = pane_factory()
    pane.wait_for(ONLINE)
    broker.stop()
    # The lost connection is reported before the event loop connects again, so what arrives
    # over the new connection comes after the report. Retained: it waits for the subscription.
    again = Broker(tmp_path, broker.port)
    try:
        subprocess.run(["mosquitto_pub", "-p", str(again.port), "-q", "1", "-r", "-t",
                        ROOM_TOPIC, "-m", envelope_message("After the outage")], check=True)
        pane.wait_for("After the outage")
    finally:
        again.stop()
    assert "MQTT Error" not in pane.screen()
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert "MQTT Error" not in pane.screen()


def test_without_a_broker_the_run_goes_on_and_says_why(home, logged_in, pane_factory):  # noqa: F811
    write_config(home, free_port())
    pane = pane_factory()
    pane.wait_for("Error: MQTT handshake failed: Connection refused")
    pane.type("/")
    pane.type("Offline item")
    pane.keys("Enter")
    pane.wait_for("Added: Offline item")
    pane.type("q")
    back_in_the_shell(pane, 0)
    assert [item.title for item in _vesk.VeskDb().list_boards()] == ["Offline item"]


def test_a_broker_that_comes_later_is_used_and_a_lost_one_is_shown(
        home, logged_in, pane_factory, tmp_path):  # noqa: F811
    port = free_port()
    write_config(home, port)
    pane = pane_factory()
    pane.wait_for("Error: MQTT handshake failed: Connection refused")
    broker = Broker(tmp_path, port)
    try:
        pane.wait_for(ONLINE)
        subprocess.run(["mosquitto_pub", "-p", str(port), "-q", "1", "-t", ROOM_TOPIC,
                        "-m", envelope_message("From the phone")], check=True)
        pane.wait_for("From the phone")
        broker.stop()
        pane.wait_for("◐ Connecting...")
        assert ONLINE not in pane.screen()
    finally:
        broker.stop()
    pane.type("q")
    back_in_the_shell(pane, 0)


def test_the_list_shows_while_the_broker_has_not_answered(home, logged_in, pane_factory):  # noqa: F811
    # Takes the connection into its backlog and never answers it.
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen(1)
        write_config(home, silent.getsockname()[1])
        pane = pane_factory()
        pane.wait_for("No todos for today")
        assert "◐ Connecting..." in pane.screen()
        attempt, _ = silent.accept()
        with attempt:
            attempt.settimeout(0.5)
            assert attempt.recv(4096)  # the CONNECT
            # Still waiting for the answer: the screen did not wait for the attempt to end.
            with pytest.raises(socket.timeout):
                attempt.recv(4096)
        pane.type("q")
        back_in_the_shell(pane, 0)


def test_an_unreadable_device_id_ends_the_run_before_the_terminal(home, logged_in):
    write_config(home, free_port())
    (home / ".config" / "vesk" / "device_id").mkdir()
    with pytest.raises(RuntimeError) as error:
        _vesk.run_tui()
    assert str(error.value) == ("Failed to get device ID: Failed to read device ID file "
                                f"{home / '.config' / 'vesk' / 'device_id'}: Is a directory")


def test_a_second_run_on_the_home_leaves_the_connection_to_the_first_and_takes_it_over(
        home, broker, logged_in, pane_factory, tmp_path):  # noqa: F811
    write_config(home, broker.port)
    first = pane_factory()
    first.wait_for(ONLINE)
    (tmp_path / "second").mkdir()
    second = TuiPane(tmp_path / "second", home)
    try:
        second.wait_for("Synced by another vesk run")
        subscriber = Subscriber(broker.port, 1)

        # The second run's change goes out once, through the first run's connection.
        second.type("/")
        second.type("From the second run")
        second.keys("Enter")
        [published] = subscriber.payloads()
        assert json.loads(published["text"])["package"]["title"] == "From the second run"
        first.wait_for("From the second run")
        assert "Connecting" not in second.screen()

        # The first run quits: the second connects in its place.
        first.type("q")
        back_in_the_shell(first, 0)
        second.wait_for(ONLINE)
        second.type("q")
        back_in_the_shell(second, 0)
    finally:
        second.close()


def test_runs_killed_while_catching_up_and_sending_lose_at_most_the_change_in_hand(
        home, logged_in, tmp_path):
    """Killed at random moments while 2,000 changes of the phone arrive and 300 of its own wait
    to be sent: each kill loses at most the one received change in hand, and every own change
    reaches the phone."""
    received, own, kills = 2000, 300, 5
    broker = Broker(tmp_path, settings="max_queued_messages 0\n")
    runs = []

    def run(name):
        (tmp_path / name).mkdir()
        runs.append(TuiPane(tmp_path / name, home))
        return runs[-1]

    # The phone: a kept session on the room for the whole test.
    phone_log = tmp_path / "phone.log"
    phone = subprocess.Popen(
        ["stdbuf", "-oL", "mosquitto_sub", "-d", "-c", "-i", "phone", "-p", str(broker.port),
         "-q", "1", "-t", ROOM_TOPIC], stdout=phone_log.open("w"), stderr=subprocess.STDOUT)
    db_path = home / ".config" / "vesk" / "vesk.db"

    def count(sql):
        with closing(sqlite3.connect(db_path, timeout=10)) as db:
            return db.execute(sql).fetchone()[0]

    def own_at_phone():
        titles = set()
        for line in phone_log.read_text(errors="replace").splitlines():
            if line.startswith("{"):
                title = json.loads(json.loads(line)["text"])["package"]["title"]
                if title.startswith("own "):
                    titles.add(title)
        return len(titles)

    try:
        wait_until(lambda: "SUBACK" in phone_log.read_text())
        write_config(home, broker.port)
        # A first run makes the device's session, which keeps the room's messages meanwhile.
        first = run("first")
        first.wait_for(ONLINE)
        first.type("q")
        back_in_the_shell(first, 0)

        def wait_to_be_sent(start, end):
            with closing(sqlite3.connect(db_path, timeout=10)) as db, db:
                db.executemany(
                    "INSERT INTO vesk_outbox (topic, message, item_id) VALUES (?, ?, ?)",
                    [(ROOM_TOPIC, envelope_message(f"own {i}", f"own-{i}"), f"own-{i}")
                     for i in range(start, end)])

        lines = tmp_path / "from-the-phone"
        lines.write_text("".join(envelope_message(f"phone {i}", f"phone-{i}") + "\n"
                                 for i in range(received)))
        subprocess.run(f"mosquitto_pub -p {broker.port} -q 1 -t {ROOM_TOPIC} -l < {lines}",
                       shell=True, check=True)

        def stored():
            return count("SELECT count(*) FROM board_data WHERE id LIKE 'phone-%'")

        # Each run is killed at a moment of its own in the catch-up, with own changes on their
        # way out.
        moments = random.Random(57)
        for k in range(kills):
            wait_to_be_sent(k * own // kills, (k + 1) * own // kills)
            killed = run(f"killed-{k}")
            wait_until(lambda: stored() >= (k + 1) * received // (kills + 1), 60)
            time.sleep(moments.uniform(0, 0.05))
            os.kill(killed.pid, signal.SIGKILL)
            assert killed.exit_status() == 128 + signal.SIGKILL

        last = run("last")
        last.wait_for(ONLINE)
        # Stored in the order of arrival: once the phone's last change is in, the rest are.
        subprocess.run(["mosquitto_pub", "-p", str(broker.port), "-q", "1", "-t", ROOM_TOPIC,
                        "-m", envelope_message("phone last", "phone-last")], check=True)
        wait_until(lambda: count("SELECT count(*) FROM board_data WHERE id = 'phone-last'"), 60)
        assert stored() >= received + 1 - kills
        wait_until(lambda: own_at_phone() == own, 60)
        last.type("q")
        back_in_the_shell(last, 0)
        assert count("SELECT count(*) FROM vesk_outbox") == 0
    finally:
        for pane in runs:
            pane.close()
        phone.kill()
        phone.wait()
        broker.stop()
