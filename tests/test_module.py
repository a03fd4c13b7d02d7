"""The module as the interpreter sees it: attributes, classes, registration data, argument
binding and conversion."""

import subprocess
import sys
import weakref

import pytest

import _vesk
from conftest import BUILD_DIR

CLASSES = [
    # name, documentation, text signature
    ("PyBoardDataType", "Board data type enum for Python", None),
    ("PyBoardDataStatus", "Board data status enum for Python", None),
    ("PyBoardData", "Board data item representation", None),
    ("PyUser", "User information", None),
]
NO_CONSTRUCTOR = ["PyBoardDataType", "PyBoardDataStatus", "PyBoardData", "PyUser"]


def test_attributes_are_registered_in_order():
    expected = [name for name, _, _ in CLASSES] + ["__version__", "__author__"]
    assert _vesk.__all__ == expected
    assert _vesk.__version__ == "0.1.0"
    assert isinstance(_vesk.__author__, str) and _vesk.__author__
    assert _vesk.__doc__ == "Python module for vesk"


@pytest.mark.parametrize("name, doc, signature", CLASSES)
def test_class_names_docs_and_signatures(name, doc, signature):
    cls = getattr(_vesk, name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__doc__ == doc
    assert cls.__text_signature__ == signature


@pytest.mark.parametrize("name", NO_CONSTRUCTOR)
@pytest.mark.parametrize("args", [(), (0,)])
def test_classes_without_constructor_refuse_creation(name, args):
    with pytest.raises(TypeError) as error:
        getattr(_vesk, name)(*args)
    assert str(error.value) == f"No constructor defined for {name}"


@pytest.mark.parametrize("name", [name for name, _, _ in CLASSES])
def test_classes_cannot_be_subclassed(name):
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Derived", (getattr(_vesk, name),), {})


METHODS = [
    ("PyBoardData", "to_dict", "($self)", None),
    ("PyBoardDataType", "label", "($self)", "Get the Chinese label for this type"),
    ("PyBoardDataType", "as_str", "($self)", "Convert to string representation"),
    ("PyBoardDataStatus", "as_str", "($self)", "Convert to string representation"),
]


@pytest.mark.parametrize("cls, method, signature, doc", METHODS)
def test_method_registration(cls, method, signature, doc):
    function = getattr(getattr(_vesk, cls), method)
    assert function.__text_signature__ == signature
    assert function.__doc__ == doc


@pytest.mark.parametrize("prop", ["id", "title", "content", "type", "status", "created_at", "updated_at"])
def test_board_data_properties_are_undocumented(prop):
    assert getattr(_vesk.PyBoardData, prop).__doc__ is None


def test_second_initialisation_fails():
    script = (
        "import sys, _vesk\n"
        "del sys.modules['_vesk']\n"
        "try:\n"
        "    import _vesk\n"
        "except ImportError as e:\n"
        "    print('ImportError', e)\n"
    )
    result = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, check=True,
        env={"PYTHONPATH": str(BUILD_DIR / "python")},
    )
    assert result.stdout.startswith("ImportError ")
    assert "only once" in result.stdout


def test_only_the_init_function_is_exported():
    module = BUILD_DIR / "python" / "_vesk.abi3.so"
    result = subprocess.run(["nm", "-D", "--defined-only", str(module)],
                            capture_output=True, text=True, check=True)
    symbols = [line.split()[-1] for line in result.stdout.splitlines() if line.strip()]
    assert symbols == ["PyInit__vesk"]


def test_enum_members_have_no_dict_and_no_weak_references():
    for member in [_vesk.PyBoardDataType.Todo, _vesk.PyBoardDataStatus.Done]:
        with pytest.raises(AttributeError):
            member.anything = 1
        with pytest.raises(TypeError):
            weakref.ref(member)
