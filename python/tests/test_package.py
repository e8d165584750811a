"""The module, its package metadata and the library carry one version, and
the library is the one QUARNEL_LIBRARY names."""
import ctypes.util
import os
import pathlib
import re
import subprocess
import sys
import tomllib

import pytest

import quarnel

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def test_one_version():
    header = (SOURCE / "include/quarnel/quarnel.h").read_text()
    library = re.search(r'#define QUARNEL_VERSION_STRING "([^"]+)"', header).group(1)
    with open(SOURCE / "python/pyproject.toml", "rb") as f:
        project = tomllib.load(f)["project"]["version"]
    assert quarnel.__version__ == project == library == quarnel.library_version()


@pytest.mark.parametrize(
    "library, says",
    [
        ("/nonexistent/libquarnel.so.1", "quarnel: cannot load /nonexistent/libquarnel.so.1: "),
        (ctypes.util.find_library("c"), f"quarnel: {ctypes.util.find_library('c')} has no "
                                        "quarnel_compress_bound: it is too old"),
    ],
)
def test_a_library_that_will_not_do_is_an_import_error(library, says):
    # QUARNEL_LIBRARY names the file loaded; one that cannot be loaded, or
    # lacks a call, stops the import with the reason.
    env = dict(os.environ, QUARNEL_LIBRARY=library, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", "import quarnel"], env=env,
                            capture_output=True, text=True, check=False)
    assert result.returncode == 1
    assert f"ImportError: {says}" in result.stderr
