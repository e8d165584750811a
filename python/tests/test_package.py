"""The module, its package metadata and the library carry one version."""
import pathlib
import re
import tomllib

import quarnel

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def test_one_version():
    header = (SOURCE / "include/quarnel/quarnel.h").read_text()
    library = re.search(r'#define QUARNEL_VERSION_STRING "([^"]+)"', header).group(1)
    with open(SOURCE / "python/pyproject.toml", "rb") as f:
        project = tomllib.load(f)["project"]["version"]
    assert quarnel.__version__ == project == library == quarnel.library_version()
