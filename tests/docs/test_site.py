"""The built documentation site (docs/_build/html) in a real browser.

Debian's chromium, driven by Playwright and launched from the system binary, loads every
page from a local HTTP server and checks what a reader would notice: errors in the console,
links and anchors that lead nowhere, images that did not load, a search that does not find
the API pages, and pages wider than a phone's screen. Build the site first
(`bash tools/dev.sh docs`); `bash tools/dev.sh test` runs both.
"""

from __future__ import annotations

import functools
import http.server
import os
import threading
import urllib.parse
from collections.abc import Iterator
from html.parser import HTMLParser
from pathlib import Path
from typing import NamedTuple

import pytest
from playwright.sync_api import Browser, Page, ViewportSize, sync_playwright

SITE = Path(__file__).resolve().parents[2] / "docs" / "_build" / "html"
CHROMIUM = os.environ.get("KELVOR_CHROMIUM", "/usr/bin/chromium")
PHONE: ViewportSize = {"width": 375, "height": 740}
# Directories of assets and copied sources, not pages a reader visits
NOT_PAGES = {"_static", "_sources", "_downloads", "_images", "plot_directive"}
PAGES = sorted(
    path.relative_to(SITE).as_posix()
    for path in SITE.rglob("*.html")
    if not NOT_PAGES & set(path.relative_to(SITE).parts)
)

# Waits for the pages' own scripts (search index, theme) to settle
LOAD_TIMEOUT_MS = 20_000


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format: str, *args: object) -> None:
        pass


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request: object, client_address: object) -> None:
        pass  # a page closed while its assets were still being sent: not the site's fault


@pytest.fixture(scope="module")
def base_url() -> Iterator[str]:
    if not (SITE / "index.html").is_file():
        pytest.fail(f"{SITE} has no built site: run `bash tools/dev.sh docs` first")
    handler = functools.partial(QuietHandler, directory=str(SITE))
    server = QuietServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{server.server_address[1]}/"
    server.shutdown()
    server.server_close()


@pytest.fixture(scope="module")
def browser() -> Iterator[Browser]:
    with sync_playwright() as playwright:
        # --no-sandbox: the tests run as root in CI, where Chromium's sandbox refuses to start
        launched = playwright.chromium.launch(executable_path=CHROMIUM, args=["--no-sandbox"])
        yield launched
        launched.close()


class Anchors(HTMLParser):
    """The ids and names a page's fragments can point at."""

    def __init__(self) -> None:
        super().__init__()
        self.targets: set[str] = set()

    def handle_starttag(self, tag: str, attrs: list[tuple[str, str | None]]) -> None:
        for name, value in attrs:
            if name in ("id", "name") and value:
                self.targets.add(value)


@functools.cache
def anchors_of(page: str) -> frozenset[str]:
    parser = Anchors()
    parser.feed((SITE / page).read_text(encoding="utf-8"))
    return frozenset(parser.targets)


def site_file(url_path: str) -> str:
    """The built file a URL path of the site serves (a directory serves its index.html)."""
    relative = urllib.parse.unquote(url_path).lstrip("/")
    if relative == "" or relative.endswith("/"):
        relative += "index.html"
    return relative


def broken_link(href: str, base_url: str) -> str | None:
    """Why an internal link does not resolve, or None if it does (or is external)."""
    if not href.startswith(base_url):
        return None
    parsed = urllib.parse.urlsplit(href)
    target = site_file(parsed.path)
    if not (SITE / target).is_file():
        return f"{href}: no file {target}"
    fragment = urllib.parse.unquote(parsed.fragment)
    if fragment and target.endswith(".html") and fragment not in anchors_of(target):
        return f"{href}: no anchor #{parsed.fragment} in {target}"
    return None


IMAGES_NOT_LOADED = """async () => {
    const images = [...document.images];
    for (const image of images) image.loading = "eager";
    await Promise.all(images.map((image) => image.complete ? null
        : new Promise((done) => { image.onload = image.onerror = done; })));
    return images.filter((image) => image.naturalWidth === 0).map((image) => image.currentSrc || image.src);
}"""


def visit(browser: Browser, url: str, viewport: ViewportSize | None = None) -> tuple[Page, list[str]]:
    """Open *url* in a fresh page; the list collects console errors, uncaught exceptions,
    failed requests and requests that leave the site (it must work offline) as they happen."""
    page = browser.new_page(viewport=viewport) if viewport else browser.new_page()
    problems: list[str] = []
    site = url[: url.index("/", len("http://")) + 1]
    page.on(
        "request",
        lambda request: (
            None
            if request.url.startswith((site, "data:"))
            else problems.append(f"request outside the site: {request.url}")
        ),
    )
    page.on(
        "console",
        lambda message: problems.append(f"console: {message.text}") if message.type == "error" else None,
    )
    page.on("pageerror", lambda error: problems.append(f"exception: {error}"))
    page.on("requestfailed", lambda request: problems.append(f"request failed: {request.url}"))
    page.on(
        "response",
        lambda response: (
            problems.append(f"HTTP {response.status}: {response.url}") if response.status >= 400 else None
        ),
    )
    page.goto(url, wait_until="load", timeout=LOAD_TIMEOUT_MS)
    return page, problems


def test_site_has_the_pages_of_each_part() -> None:
    expected = {
        "index.html",
        "getting-started.html",
        "user-guide/families/legendre.html",
        "api/generated/kelvor.roots_legendre.html",
        "api/generated/kelvor.integrate.html",
        "api/cpp.html",
        "method/accuracy.html",
        "performance.html",
        "gallery/index.html",
    }
    assert expected <= set(PAGES)


@pytest.mark.parametrize(
    ("link", "broken"),
    [
        ("index.html", False),
        ("api/", False),
        ("getting-started.html#the-first-rule", False),
        ("no-such-page.html", True),
        ("getting-started.html#no-such-anchor", True),
    ],
)
def test_link_check_tells_broken_links(base_url: str, link: str, broken: bool) -> None:
    assert (broken_link(base_url + link, base_url) is not None) == broken


class PageReport(NamedTuple):
    problems: list[str]
    scroll_width: int


REPORTS: dict[str, PageReport] = {}


def report_of(browser: Browser, base_url: str, path: str) -> PageReport:
    """One visit per page at a phone's width, shared by the tests that look at it: console
    errors and failed or outside requests, links and anchors that do not resolve, images
    that did not load, and the width of the document."""
    if path not in REPORTS:
        page, problems = visit(browser, base_url + path, viewport=PHONE)
        try:
            hrefs: list[str] = page.eval_on_selector_all("a[href]", "links => links.map(link => link.href)")
            problems += [reason for href in hrefs if (reason := broken_link(href, base_url))]
            problems += [f"image not loaded: {src}" for src in page.evaluate(IMAGES_NOT_LOADED)]
            REPORTS[path] = PageReport(problems, page.evaluate("document.documentElement.scrollWidth"))
        finally:
            page.close()
    return REPORTS[path]


@pytest.mark.parametrize("path", PAGES)
def test_page_loads_cleanly(browser: Browser, base_url: str, path: str) -> None:
    assert report_of(browser, base_url, path).problems == []


@pytest.mark.parametrize("path", PAGES)
def test_page_fits_a_phone(browser: Browser, base_url: str, path: str) -> None:
    """Nothing wider than the screen: wide tables and code scroll inside their own boxes."""
    assert report_of(browser, base_url, path).scroll_width <= PHONE["width"]


@pytest.mark.parametrize(
    ("query", "api_page"),
    [
        ("roots_legendre", "api/generated/kelvor.roots_legendre.html"),
        ("integrate", "api/generated/kelvor.integrate.html"),
    ],
)
def test_search_finds_the_api_page(browser: Browser, base_url: str, query: str, api_page: str) -> None:
    """Type the name into the search box of the home page, as a reader does (the button
    opens the box; Enter submits it to the search page)."""
    page, problems = visit(browser, base_url + "index.html")
    try:
        page.locator("button.search-button__button").first.click()
        box = page.locator("#pst-search-dialog input[name=q]")
        box.fill(query)
        box.press("Enter")
        page.wait_for_url("**/search.html?q=*", timeout=LOAD_TIMEOUT_MS)
        page.wait_for_selector("#search-results li a", timeout=LOAD_TIMEOUT_MS)
        hits: list[str] = page.eval_on_selector_all(
            "#search-results li a", "links => links.map(link => link.href)"
        )
    finally:
        page.close()
    assert problems == []
    assert any(urllib.parse.urlsplit(hit).path == "/" + api_page for hit in hits), hits
