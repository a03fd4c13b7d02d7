"""A real terminal for end-to-end tests of `run_tui()`: a tmux server of its own (private
socket, no configuration file) with one 120x40 pane under LANG=C.UTF-8 and a scratch HOME.

The pane runs a small Python program that calls `run_tui()` and writes down its process id,
the call's outcome, the exit status and the terminal settings left behind (`stty -a`); the pane
then stays open so the screen can still be read, and what is typed there afterwards is kept
(to learn whether the program left bracketed paste on)."""

import codecs
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

BUILD_DIR = pathlib.Path(
    os.environ.get("VESK_BUILD_DIR", pathlib.Path(__file__).resolve().parent.parent / "build"))

WIDTH, HEIGHT = 120, 40

RUNNER = """\
import os, sys, time
sys.path.insert(0, {build!r})
import _vesk
with open({pid!r} + ".part", "w") as f:
    f.write(f"{{os.getpid()}} {{time.monotonic()}}")
os.replace({pid!r} + ".part", {pid!r})
try:
    outcome = repr(_vesk.run_tui())
except RuntimeError as error:
    outcome = "RuntimeError: " + str(error)
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
with open({outcome!r}, "w") as f:
    f.write(outcome)
"""


def noon_zone():
    """A POSIX time zone in which it is about noon now: items due in two hours stay on today."""
    offset = 12 - time.gmtime().tm_hour
    return f"NOON{-offset:+d}"


class TuiPane:
    def __init__(self, workdir, home, stdin=None, stdout=None, env=None):
        self.dir = pathlib.Path(workdir)
        # A socket path must stay short (about 100 bytes); test folders can be longer.
        self._socket_dir = tempfile.mkdtemp(prefix="vesk-tmux-")
        self.socket = pathlib.Path(self._socket_dir) / "s"
        self._pid = self.dir / "pid"
        self._outcome = self.dir / "outcome"
        self._status = self.dir / "status"
        self._stty = self.dir / "stty"
        self._typed_after = self.dir / "typed-after"
        runner = self.dir / "run_tui.py"
        runner.write_text(RUNNER.format(build=str(BUILD_DIR / "python"), pid=str(self._pid),
                                        outcome=str(self._outcome)))
        command = shlex.join([sys.executable, str(runner)])
        if stdin is not None:
            command += " < " + shlex.quote(str(stdin))
        if stdout is not None:
            command += " > " + shlex.quote(str(stdout))
        # Each file appears whole: written aside, then renamed.
        status, stty = shlex.quote(str(self._status)), shlex.quote(str(self._stty))
        typed_after = shlex.quote(str(self._typed_after))
        # No core file from SIGQUIT; afterwards the pane keeps what is typed into it.
        shell = (f"ulimit -c 0; {command}; echo $? > {status}.part; stty -a > {stty}.part 2>&1; "
                 f"mv {stty}.part {stty}; mv {status}.part {status}; exec cat > {typed_after}")
        pane_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                    "HOME": str(home), "TZ": noon_zone()}
        pane_env.update(env or {})
        self._env = pane_env
        self.tmux("new-session", "-d", "-x", str(WIDTH), "-y", str(HEIGHT), "sh", "-c", shell)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-u", "-f", "/dev/null", "-S", str(self.socket), *args],
                              env=self._env, check=True, capture_output=True, text=True).stdout

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else []))

    def wait_for(self, condition, timeout=15.0, interval=0.05):
        """The screen once `condition` (a text on it, or a predicate of it) holds, read every
        `interval` seconds."""
        check = condition if callable(condition) else (lambda screen: condition in screen)
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if check(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"waited for {condition!r}; the screen shows:\n{screen}")
            time.sleep(interval)

    def keys(self, *names):
        """tmux key names: "Enter", "Escape", "C-s", "Right"."""
        self.tmux("send-keys", *names)

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def paste(self, text):
        """Pastes as a terminal does: marked as a paste when the program asked for that (each
        line feed sent as a carriage return)."""
        buffer = self.dir / "paste-buffer"
        buffer.write_text(text)
        self.tmux("load-buffer", "-b", "test", str(buffer))
        self.tmux("paste-buffer", "-p", "-d", "-b", "test")

    @property
    def bracketed_paste(self):
        """Whether the terminal still marks pastes, once the program has ended: a line pasted
        into the pane arrives marked or not."""
        self.paste("probe\n")
        wait_until(lambda: self._typed_after.exists() and b"probe" in self._typed_after.read_bytes())
        return b"\x1b[200~" in self._typed_after.read_bytes()

    @property
    def pid(self):
        return int(self._started().split()[0])

    @property
    def call_time(self):
        """`time.monotonic()` in the pane right before it called `run_tui()`."""
        return float(self._started().split()[1])

    def _started(self):
        wait_until(self._pid.exists)
        return self._pid.read_text()

    def exit_status(self, timeout=15.0):
        wait_until(self._status.exists, timeout)
        return int(self._status.read_text())

    @property
    def outcome(self):
        return self._outcome.read_text() if self._outcome.exists() else None

    @property
    def alternate_screen(self):
        return self.tmux("display-message", "-p", "#{alternate_on}").strip() == "1"

    @property
    def cooked(self):
        """Line editing, echo and signal keys on again, as a shell expects."""
        flags = self._stty.read_text().split()
        return all(flag in flags for flag in ("icanon", "echo", "isig", "icrnl", "opost"))

    def close(self):
        subprocess.run(["tmux", "-S", str(self.socket), "kill-server"], env=self._env,
                       capture_output=True)
        shutil.rmtree(self._socket_dir, ignore_errors=True)


class Screen:
    """What a terminal shows of the bytes a program wrote to it, as far as the program's frames
    go: text at the cursor, cursor moves, clearing the screen or the rest of a line; colours and
    modes are left aside. A frame is written as its difference from the one before, so what the
    screen shows is known only from every byte since the start."""

    _PART = re.compile(r"\x1b\[([0-?]*)[ -/]*([@-~])|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[^\[\]]"
                       r"|[\r\n]|[^\x1b\r\n]+")

    def __init__(self, width=WIDTH, height=HEIGHT):
        self._width, self._height = width, height
        self._rows = [[" "] * width for _ in range(height)]
        self._x = self._y = 0
        self._decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self._pending = ""  # the start of an escape sequence that the next bytes go on with

    def feed(self, data):
        text = self._pending + self._decoder.decode(data)
        at = 0
        for part in self._PART.finditer(text):
            if part.start() != at:
                break
            at = part.end()
            self._apply(part)
        self._pending = text[at:]

    def text(self):
        return "\n".join("".join(row) for row in self._rows)

    def _apply(self, part):
        piece = part.group(0)
        if part.group(2) is not None:
            params = [int(p) if p.isdigit() else 0 for p in part.group(1).split(";")]
            if part.group(2) in "Hf":
                row, column = (params + [1, 1])[:2]
                self._y = min(max(row, 1), self._height) - 1
                self._x = min(max(column, 1), self._width) - 1
            elif part.group(2) == "J" and params[0] == 2:
                self._rows = [[" "] * self._width for _ in range(self._height)]
            elif part.group(2) == "K":
                self._rows[self._y][self._x:] = [" "] * (self._width - self._x)
        elif piece == "\r":
            self._x = 0
        elif piece == "\n":
            self._y = min(self._y + 1, self._height - 1)
        elif not piece.startswith("\x1b"):
            for c in piece:
                self._put(c)

    def _put(self, c):
        row = self._rows[self._y]
        if unicodedata.combining(c) or unicodedata.category(c) in ("Me", "Mn", "Cf"):
            if self._x > 0:
                row[self._x - 1] += c
            return
        wide = unicodedata.east_asian_width(c) in "WF"
        if self._x + (2 if wide else 1) > self._width:
            return
        row[self._x] = c
        if wide:
            row[self._x + 1] = ""
        self._x += 2 if wide else 1


def wait_until(condition, timeout=15.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out")
        time.sleep(0.02)
