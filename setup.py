"""Packages the extension module that the project's own CMake build makes.

setuptools contributes only the wheel: the build itself, its targets, flags and sources, stay
in CMake. VESK_BUILD_DIR names the CMake build folder (default: build/, as for `make`), so an
install after `make build` reuses it. Either way only the module and the library it loads are
compiled; a folder not yet configured is configured without the tests, benchmarks and corpus
replays (`make test` later adds them to it).
"""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:
    # A fresh venv has pip and setuptools only; Debian's python3-wheel supplies bdist_wheel.
    sys.path.append("/usr/lib/python3/dist-packages")
    from wheel.bdist_wheel import bdist_wheel

ROOT = pathlib.Path(__file__).resolve().parent
BUILD_DIR = pathlib.Path(os.environ.get("VESK_BUILD_DIR") or ROOT / "build").resolve()
# setuptools' own staging, kept out of the source tree and apart from CMake's files.
STAGING_DIR = BUILD_DIR / "wheel"


# What the module loads at run time from beside itself (its run path is $ORIGIN/vesk.libs).
LIBS = "vesk.libs"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not (BUILD_DIR / "CMakeCache.txt").exists():
            subprocess.run(["make", "configure", f"BUILD={BUILD_DIR}", "TESTS=OFF"], cwd=ROOT,
                           check=True)
        subprocess.run(["cmake", "--build", str(BUILD_DIR), "--target", "_vesk"], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(BUILD_DIR / "python" / target.name, target)
        # Replaced whole: the staging folder outlives builds, and a library left from an earlier
        # one must not ship.
        shutil.rmtree(target.parent / LIBS, ignore_errors=True)
        shutil.copytree(BUILD_DIR / "python" / LIBS, target.parent / LIBS)


STAGING_DIR.mkdir(parents=True, exist_ok=True)
setup(
    ext_modules=[Extension("_vesk", sources=[], py_limited_api=True)],
    cmdclass={"build_ext": CMakeBuild, "bdist_wheel": bdist_wheel},
    options={
        "build": {"build_base": str(STAGING_DIR)},
        "egg_info": {"egg_base": str(STAGING_DIR)},
        "bdist_wheel": {"py_limited_api": "cp310"},
    },
)
