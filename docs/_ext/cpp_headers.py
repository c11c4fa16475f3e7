"""A Sphinx directive that documents the installed C++ headers from their own comments.

``.. cpp-header:: include/kelvor/kelvor.hpp`` renders the header's opening comment, then
every declaration at namespace scope with the comment above it: functions as
``cpp:function`` entries (declarations that share one comment share one entry), structs
and enums as ``cpp:struct`` / ``cpp:enum`` entries showing their definition. The contract
of each function is thus written once, at its declaration, and the page cannot drift
from the headers.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from pathlib import Path

from docutils import nodes
from docutils.statemachine import StringList
from sphinx.application import Sphinx
from sphinx.util.docutils import SphinxDirective


@dataclass
class Declaration:
    comment: list[str]
    code: list[str] = field(default_factory=list)

    @property
    def kind(self) -> str:
        first = self.code[0]
        if first.startswith("struct "):
            return "struct"
        if first.startswith("enum "):
            return "enum"
        return "function"


def comment_text(line: str) -> str:
    return line.strip()[2:].removeprefix(" ")


def rst_text(lines: list[str]) -> list[str]:
    """Comment lines as reStructuredText: characters that would be markup (``_`` after a
    name, ``*`` inside a line, backquotes, bars) escaped, and an indented formula set apart
    from the paragraph above it by blank lines, as a quoted block."""
    out: list[str] = []
    previous = ""
    for line in lines:
        indent = len(line) - len(line.lstrip())
        body = line.lstrip()
        bullet = body.startswith("* ")
        body = re.sub(r"([_*`|\\])", r"\\\1", body[2:] if bullet else body)
        body = ("* " + body) if bullet else body
        was_indented = len(previous) - len(previous.lstrip()) >= 4
        if previous.strip() and (indent >= 4) != was_indented and not previous.lstrip().startswith("* "):
            out.append("")
        out.append(" " * indent + body)
        previous = line
    return out


def header_parts(text: str) -> tuple[list[str], list[Declaration]]:
    """The opening comment and the declarations inside ``namespace kelvor``."""
    lines = text.splitlines()
    opening: list[str] = []
    for line in lines:
        if not line.startswith("//"):
            break
        opening.append(comment_text(line))
    body = lines[next(i for i, line in enumerate(lines) if line.startswith("namespace kelvor")) + 1 :]
    declarations: list[Declaration] = []
    comment: list[str] = []
    current: Declaration | None = None
    depth = 0
    for line in body:
        stripped = line.strip()
        if current is None:
            if stripped.startswith("}  // namespace"):
                break
            if stripped.startswith("//"):
                comment.append(comment_text(stripped))
                continue
            if not stripped:
                comment = []
                continue
            # A declaration right below another with no comment of its own shares its entry.
            if not comment and declarations and declarations[-1].kind == "function":
                current = declarations[-1]
                current.code.append("")
            else:
                current = Declaration(comment)
                declarations.append(current)
            comment = []
        current.code.append(line.rstrip())
        depth += line.count("{") - line.count("}")
        if depth == 0 and stripped.endswith(";"):
            current = None
    return opening, declarations


def signatures(code: list[str]) -> list[str]:
    """One signature per declaration, joined onto one line, without ``noexcept;``'s ``;``."""
    joined = " ".join(line.strip() for line in code)
    return [re.sub(r"\s+", " ", part).strip() for part in joined.split(";") if part.strip()]


class CppHeader(SphinxDirective):
    required_arguments = 1

    def run(self) -> list[nodes.Node]:
        path = Path(self.env.srcdir).parent / self.arguments[0]
        self.env.note_dependency(str(path))
        opening, declarations = header_parts(path.read_text(encoding="utf-8"))
        out = [f"``#include <{self.arguments[0].removeprefix('include/')}>``", ""]
        out += [*rst_text(opening), "", ".. cpp:namespace-push:: kelvor", ""]
        for declaration in declarations:
            doc = [f"   {line}" if line else "" for line in rst_text(declaration.comment)]
            if declaration.kind == "function":
                entries = signatures(declaration.code)
                out.append(f".. cpp:function:: {entries[0]}")
                out += [f"                   {entry}" for entry in entries[1:]]
                out += ["", *doc, ""]
            else:
                name = declaration.code[0].split()[2 if declaration.kind == "enum" else 1]
                out += [f".. cpp:{declaration.kind}:: {name}", "", *doc, "", "   .. code-block:: cpp", ""]
                out += [f"      {line}" if line.strip() else "" for line in declaration.code] + [""]
        out += [".. cpp:namespace-pop::", ""]
        container = nodes.container()
        container.document = self.state.document
        self.state.nested_parse(StringList(out, path.name), self.content_offset, container)
        return list(container.children)


def setup(app: Sphinx) -> dict[str, bool]:
    app.add_directive("cpp-header", CppHeader)
    return {"parallel_read_safe": True}
