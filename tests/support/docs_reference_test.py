#!/usr/bin/env python3
"""The configuration reference names every word of the language.

Reads the three keyword tables of the program (statements and data kinds,
template variables, message attributes) and fails for each word that the
configuration reference (docs/configuration.md and the pages under
docs/configuration/) does not name in backquotes: a statement or data kind
as `WORD` (or `WORD ...`), a template variable as `%WORD%`, an attribute as
`WORD`. So a keyword added to the program without a line in the reference
turns this test red.
"""
import re
import sys
from pathlib import Path


def table(source: str, name: str) -> list[str]:
    start = source.index(f"KeywordEntry {name}[")
    end = source.index("};", start)
    return re.findall(r'\{\s*k\w+\s*,\s*"([^"]+)"\s*\}', source[start:end])


def main() -> int:
    root = Path(sys.argv[1])
    source = (root / "base" / "keyword_tables.cc").read_text()
    pages = [root / "docs" / "configuration.md", *sorted((root / "docs" / "configuration").glob("*.md"))]
    reference = "\n".join(page.read_text() for page in pages if page.exists())
    quoted = re.findall(r"`([^`\n]+)`", reference)
    words = set()
    variables = set()
    for text in quoted:
        words.update(re.findall(r"[A-Z0-9_$#/]+", text))
        variables.update(re.findall(r"%([A-Z0-9_]+)(?:\[[^\]]*\])?%", text))
    missing = []
    for name in table(source, "StatementKeywords"):
        if name not in words:
            missing.append(f"statement or data kind {name}")
    for name in table(source, "VariableKeywords"):
        if name not in variables:
            missing.append(f"template variable %{name}%")
    for name in table(source, "AttributeKeywords"):
        if name not in words:
            missing.append(f"attribute {name}")
    for line in missing:
        print(f"the configuration reference does not name the {line}")
    print(f"{len(missing)} words missing from the reference" if missing else "every word is in the reference")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
