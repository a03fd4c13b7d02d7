import os
import pathlib
import sys

BUILD_DIR = pathlib.Path(
    os.environ.get("VESK_BUILD_DIR", pathlib.Path(__file__).resolve().parent.parent / "build")
)
# The freshly built module, never an installed copy.
sys.path.insert(0, str(BUILD_DIR / "python"))
