"""Installing the module as the README tells Python users: pip into a virtual environment,
offline, then `import _vesk` from any folder."""

import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import textwrap
import zipfile

import pytest

from conftest import BUILD_DIR
from tui_pane import wait_until

ROOT = pathlib.Path(__file__).resolve().parent.parent
INSTALL = "python3 -m venv .venv && .venv/bin/pip install --no-build-isolation ."

pytestmark = pytest.mark.skipif(
    importlib.util.find_spec("ensurepip") is None,
    reason="python3-venv is not installed, so no virtual environment can be made "
    "(scripts/install-deps installs it)",
)


def readme_example():
    """The README's Python example after the install command, exactly as written there."""
    readme = (ROOT / "README.md").read_text()
    assert f"`{INSTALL}`" in readme
    after_install = readme[readme.index(INSTALL):]
    block = re.search(r"^([ \t]*)```python\n(.*?)^\1```", after_install, re.M | re.S)
    assert block, "no ```python block follows the install command in README.md"
    return textwrap.dedent(block.group(2))


def run(args, cwd, env):
    result = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)
    assert result.returncode == 0, f"{args} failed:\n{result.stdout}\n{result.stderr}"
    return result.stdout


@pytest.fixture(scope="module")
def env(tmp_path_factory):
    """A user's environment, without a Python path into the build tree."""
    home = tmp_path_factory.mktemp("home")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_"))}
    # VESK_BUILD_DIR stays: setup.py reuses the CMake build that `make test` just made.
    env.update(HOME=str(home), TMPDIR=str(home))
    return env


@pytest.fixture(scope="module")
def venv(tmp_path_factory, env):
    """A virtual environment made by Debian's Python, the project installed into it by pip."""
    venv = tmp_path_factory.mktemp("venv") / ".venv"
    run(["/usr/bin/python3", "-m", "venv", str(venv)], cwd=venv.parent, env=env)
    run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", str(ROOT)],
        cwd=venv.parent, env=env)
    return venv


def test_readme_example_runs_with_the_installed_module(venv, env, tmp_path):
    python = str(venv / "bin" / "python")
    listed = run([python, "-c", readme_example()], cwd=tmp_path, env=env)
    assert len(listed.splitlines()) == 1, listed

    module, version, installed_version = run(
        [python, "-c", "import _vesk, importlib.metadata as m; "
         "print(_vesk.__file__, _vesk.__version__, m.version('vesk'), sep='\\n')"],
        cwd=tmp_path, env=env).splitlines()
    assert pathlib.Path(module).is_relative_to(venv)
    assert installed_version == version


HIGHLIGHTING = "vesk.libs/libgant_highlighting.so"


def test_wheel_holds_the_stable_abi_module_and_its_highlighting_library(venv, env, tmp_path):
    run([str(venv / "bin" / "pip"), "wheel", "--no-build-isolation", "--no-index", "--no-deps",
         "--wheel-dir", str(tmp_path), str(ROOT)], cwd=tmp_path, env=env)
    [wheel] = tmp_path.glob("*.whl")
    name, version, python_tag, abi_tag, _ = wheel.name.split("-")
    assert (python_tag, abi_tag) == ("cp310", "abi3")

    with zipfile.ZipFile(wheel) as archive:
        files = [f for f in archive.namelist() if not f.startswith(f"{name}-{version}.dist-info/")]
        assert sorted(files) == ["_vesk.abi3.so", HIGHLIGHTING]
        # The very files that the CMake build made, not a second build of its own.
        for file in files:
            assert archive.read(file) == (BUILD_DIR / "python" / file).read_bytes(), file


def test_installed_module_highlights_code_blocks(venv, env, tmp_path):
    """The edit popup's preview of an item with a Python code block, drawn by `run_tui()` of the
    installed module in a tmux pane, shows `def` in the theme's keyword colour."""
    python = str(venv / "bin" / "python")
    run([python, "-c", "import _vesk; _vesk.VeskDb().create_board("
         "'Snippet', '```python\\ndef greet():\\n    return 1\\n```\\n', _vesk.PyBoardDataType.Note)"],
        cwd=tmp_path, env=env)
    socket = tempfile.mkdtemp(prefix="vesk-tmux-") + "/s"
    tmux = ["tmux", "-u", "-f", "/dev/null", "-S", socket]
    pane_env = dict(env, LANG="C.UTF-8")
    try:
        run([*tmux, "new-session", "-d", "-x", "120", "-y", "40", python, "-c",
             "import _vesk; _vesk.run_tui()"], cwd=tmp_path, env=pane_env)
        screen = lambda: run([*tmux, "capture-pane", "-p", "-e"], cwd=tmp_path, env=pane_env)
        wait_until(lambda: "Quick add" in screen(), timeout=30)
        # To the Note tab, select its item, open the edit popup.
        run([*tmux, "send-keys", "Right", "Right", "Down", "e"], cwd=tmp_path, env=pane_env)
        wait_until(lambda: "\x1b[38;2;180;142;173mdef" in screen(), timeout=30)
    finally:
        subprocess.run([*tmux, "kill-server"], env=pane_env, capture_output=True)
        shutil.rmtree(pathlib.Path(socket).parent, ignore_errors=True)


@pytest.mark.parametrize("tests", ["OFF", "ON"])
def test_the_module_target_builds_the_module_and_its_library_and_nothing_else(tmp_path, tests):
    """setup.py configures a folder it finds empty with TESTS=OFF, `make run` with the tests kept
    in the configuration; both build only the module's target. That target must build the
    highlighting library it loads and no test program, benchmark or corpus replay; in the
    wheel's folder it is all there is to build."""
    build = tmp_path / "build"
    run(["make", "configure", f"BUILD={build}", f"TESTS={tests}"], cwd=ROOT, env=os.environ)

    def ninja(*args):
        return run(["ninja", "-C", str(build), "-t", *args], cwd=ROOT, env=os.environ)

    module_commands = ninja("commands", "_vesk")
    assert "gant_highlighting" in module_commands
    assert not re.search(r"_(tests|bench|fuzz)\b|/(bench|fuzz)/", module_commands)
    if tests == "OFF":
        assert sorted(module_commands.splitlines()) == \
            sorted(ninja("commands", "all").splitlines())
        assert not re.search(r"_(tests|bench|fuzz)\b", ninja("targets", "all"))

    planned = run(["make", "-n", "run", f"BUILD={build}"], cwd=ROOT, env=os.environ)
    builds = re.findall(r"^cmake --build (\S+)(.*?) -j \d+$", planned, re.M)
    assert builds == [(str(build), " --target _vesk")], planned
