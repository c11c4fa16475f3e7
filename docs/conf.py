"""Sphinx configuration of kelvor's documentation site (`bash tools/dev.sh docs`)."""

from __future__ import annotations

import os
import sys
from pathlib import Path

DOCS = Path(__file__).resolve().parent
sys.path.insert(0, str(DOCS / "_ext"))  # cpp_headers: the C++ page from the headers
sys.path.insert(0, str(DOCS / "figures"))  # the figure scripts share figure_data.py

project = "kelvor"
author = "the kelvor developers"
copyright = "2026, the kelvor developers"
release = version = "0.1.0"

extensions = [
    "myst_parser",
    "numpydoc",
    "sphinx.ext.autodoc",
    "sphinx.ext.autosummary",
    "sphinx.ext.intersphinx",
    "sphinx_gallery.gen_gallery",
    "matplotlib.sphinxext.plot_directive",
    "cpp_headers",
]

source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build", "examples/README.txt", "figures"]
# No math markup: the site loads nothing from outside (formulas are written in Unicode).
myst_enable_extensions = ["colon_fence"]
myst_heading_anchors = 3

# The API pages come from the docstrings (numpydoc form), one page per public name.
autosummary_generate = True
autodoc_typehints = "none"  # the docstrings' Parameters sections say the types
numpydoc_show_class_members = False
numpydoc_xref_param_type = False
# Every public name has a docstring (GL08) with its parameters (PR01), what it returns (RT01)
# and an example (EX01); a gap is a warning, so it fails the build.
numpydoc_validation_checks = {"GL08", "PR01", "RT01", "EX01"}
# A named tuple's fields and the methods it inherits from tuple are described by its class.
numpydoc_validation_exclude = {r"^kelvor\.Node\.(theta|x|weight|count|index|__init__)$"}

# Nothing is fetched at build time: cross-references to NumPy and SciPy stay plain text.
intersphinx_mapping: dict[str, tuple[str, str | None]] = {}

# Figures: each is drawn at build time by the script named beside it (docs/figures/).
plot_include_source = False
plot_html_show_source_link = True
plot_html_show_formats = False
plot_formats = [("png", 110)]
plot_rcparams = {"figure.figsize": (7.0, 4.2), "savefig.bbox": "tight"}

# The gallery runs every example at build time, at sizes that keep the build short.
sphinx_gallery_conf = {
    "examples_dirs": "examples",
    "gallery_dirs": "gallery",
    "filename_pattern": r"/plot_",
    "download_all_examples": False,
    "remove_config_comments": True,
    "matplotlib_animations": False,
    "min_reported_time": 1,
    "show_memory": False,
    # The timing pages load scripts from outside; the gallery prints each example's time instead
    "write_computation_times": False,
}

html_theme = "pydata_sphinx_theme"
html_title = f"kelvor {version}"
html_theme_options = {
    "navbar_end": ["theme-switcher", "navbar-icon-links"],
    "show_toc_level": 2,
    "navigation_with_keys": False,
    "footer_start": ["copyright"],
    "footer_end": ["sphinx-version"],
    "secondary_sidebar_items": ["page-toc", "sourcelink"],
}
html_show_sourcelink = True
html_copy_source = True
html_last_updated_fmt = None
os.environ.setdefault("MPLBACKEND", "Agg")
# The theme's script reads the colour mode from here before the reader has chosen one.
html_context = {"default_mode": "auto"}
html_static_path = ["_static"]
html_favicon = "_static/favicon.svg"
