"""The examples on the documentation's pages run and show what they claim.

Every ``pycon`` block of docs/**/*.md is a doctest; the blocks of one page share their
names, as a reader running them in order would. (The docstrings' examples, which the API
pages show, are run by test_pkg_doctests.py.)"""

from __future__ import annotations

import doctest
import re
from pathlib import Path

import pytest

DOCS = Path(__file__).resolve().parents[2] / "docs"
PAGES = sorted(DOCS.rglob("*.md"))
PYCON_BLOCK = re.compile(r"^```pycon\n(.*?)^```$", re.MULTILINE | re.DOTALL)
OPTIONS = doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE


def page_examples(page: Path) -> str:
    """The page's pycon blocks, one after another, each ending with a blank line (where the
    block's closing fence would otherwise be read as expected output)."""
    return "\n".join(block + "\n" for block in PYCON_BLOCK.findall(page.read_text(encoding="utf-8")))


def test_pages_have_examples() -> None:
    with_examples = [page.relative_to(DOCS).as_posix() for page in PAGES if page_examples(page)]
    assert {"index.md", "getting-started.md", "user-guide/integrate.md", "api/lowlevel.md"} <= set(
        with_examples
    )


@pytest.mark.parametrize(
    "page", [p for p in PAGES if page_examples(p)], ids=lambda p: p.relative_to(DOCS).as_posix()
)
def test_page_examples(page: Path) -> None:
    parser = doctest.DocTestParser()
    test = parser.get_doctest(page_examples(page), {}, page.name, str(page), 0)
    runner = doctest.DocTestRunner(optionflags=OPTIONS)
    runner.run(test)
    result = runner.summarize(verbose=False)
    assert result.attempted > 0 and result.failed == 0
