#!/usr/bin/env python3
"""Turns the operator's guide (Markdown) into one self-contained HTML page.

  guide_html.py <guide.md> <out.html> <version>

The page has its style inline and nothing to fetch, so it opens with a double
click on any Windows. The Markdown the guide uses is understood: headings,
paragraphs, ordered and bulleted lists (with code blocks and paragraphs inside
items), fenced code blocks, tables, block quotes, rules, and inline code,
bold, emphasis, links and images. Anything else is shown as text, never lost.
A table of contents of the sections (## and ### headings), each a link, comes
after the title; long lines of code blocks wrap inside their boxes.
Images (PNG or JPEG, named relative to the guide) are put into the page
itself as data: addresses; a missing one is an error.
"""

import base64
import html
import os
import re
import sys

STYLE = """
body { font-family: "Microsoft YaHei", "微软雅黑", SimSun, sans-serif; font-size: 15px; line-height: 1.6;
       color: #222; max-width: 60em; margin: 2em auto; padding: 0 1.5em; }
h1 { font-size: 1.8em; border-bottom: 2px solid #ccc; padding-bottom: .2em; }
h2 { font-size: 1.4em; border-bottom: 1px solid #ddd; padding-bottom: .15em; margin-top: 1.6em; }
h3 { font-size: 1.15em; margin-top: 1.3em; }
code { font-family: Consolas, "Courier New", monospace; background: #f3f3f3; padding: 0 .25em; }
pre { background: #f6f6f6; border: 1px solid #ddd; padding: .6em .8em; overflow-x: auto; line-height: 1.4;
      white-space: pre-wrap; word-wrap: break-word; overflow-wrap: anywhere; }
nav.toc { background: #fafafa; border: 1px solid #ddd; padding: .4em 1.2em; margin: 1em 0 2em; }
nav.toc ul { margin: .2em 0; padding-left: 1.4em; }
nav.toc > ul { padding-left: 0; list-style: none; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; margin: .8em 0; }
th, td { border: 1px solid #ccc; padding: .3em .6em; vertical-align: top; text-align: left; }
th { background: #f0f0f0; }
blockquote { border-left: 4px solid #ddd; margin-left: 0; padding-left: 1em; color: #555; }
img { max-width: 100%; border: 1px solid #ccc; }
footer { margin-top: 3em; color: #888; font-size: .9em; border-top: 1px solid #eee; padding-top: .5em; }
"""

FENCE = re.compile(r"^(`{3,}|~{3,})\s*([\w+-]*)\s*$")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
BULLET = re.compile(r"^([-*+])\s+(.*)$")
ORDERED = re.compile(r"^(\d{1,9})[.)]\s+(.*)$")
RULE = re.compile(r"^(?:-\s*){3,}$|^(?:\*\s*){3,}$|^(?:_\s*){3,}$")
TABLE_DIVIDER = re.compile(r"^\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?$")


def inline(text):
    """Inline Markdown to HTML: code spans first, so that nothing inside them is read as markup."""
    parts = re.split(r"(`+)(.+?)\1", text)
    out = []
    for i in range(0, len(parts), 3):
        out.append(_inline_plain(parts[i]))
        if i + 2 < len(parts):
            out.append("<code>" + html.escape(parts[i + 2].strip(), quote=False) + "</code>")
    return "".join(out)


# The folder that images are named relative to: the guide's.
IMAGE_FOLDER = "."
IMAGE_TYPES = {".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg"}


def image_tag(alt, path):
    path = html.unescape(path)
    kind = IMAGE_TYPES.get(os.path.splitext(path)[1].lower())
    if kind is None:
        raise SystemExit(f"guide_html: {path}: not a PNG or JPEG image")
    with open(os.path.join(IMAGE_FOLDER, path), "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return f'<img alt="{alt}" src="data:{kind};base64,{data}">'


def _inline_plain(text):
    text = html.escape(text, quote=False)
    text = re.sub(r"!\[([^\]]*)\]\(([^)\s]+)\)", lambda m: image_tag(m.group(1), m.group(2)), text)
    text = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)",
                  lambda m: f'<a href="{html.escape(m.group(2))}">{m.group(1)}</a>', text)
    text = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", text)
    text = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"<em>\1</em>", text)
    return text


def join_lines(lines):
    """A paragraph's lines as one: a line break in the source is a space, or nothing
    between two Chinese characters; two trailing spaces or a backslash make a hard break."""
    out = ""
    for n, line in enumerate(lines):
        hard = line.endswith("  ") or line.rstrip().endswith("\\")
        text = line.strip()
        if hard and text.endswith("\\"):
            text = text[:-1].rstrip()
        text = inline(text)
        if n + 1 < len(lines):
            following = lines[n + 1].strip()
            if hard:
                text += "<br>\n"
            elif not (text[-1:] > "\x7f" and following[:1] > "\x7f"):
                text += " "
        out += text
    return out


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def split_row(line):
    line = line.strip()
    if line.startswith("|"):
        line = line[1:]
    if line.endswith("|") and not line.endswith("\\|"):
        line = line[:-1]
    cells = re.split(r"(?<!\\)\|", line)
    return [c.strip().replace("\\|", "|") for c in cells]


class Converter:
    def __init__(self):
        self.heading_ids = {}
        self.headings = []  # (level, id, HTML text) of every heading, in order

    def blocks(self, lines):
        """HTML for a list of lines (already without the indentation of their container)."""
        out = []
        i = 0
        while i < len(lines):
            line = lines[i]
            stripped = line.strip()
            if not stripped:
                i += 1
                continue
            fence = FENCE.match(stripped)
            if fence:
                i = self.code_block(lines, i, fence, out)
                continue
            heading = HEADING.match(line)
            if heading:
                level = len(heading.group(1))
                text = heading.group(2)
                anchor = self.heading_id(text)
                self.headings.append((level, anchor, inline(text)))
                out.append(f'<h{level} id="{anchor}">{inline(text)}</h{level}>')
                i += 1
                continue
            if RULE.match(stripped):
                out.append("<hr>")
                i += 1
                continue
            if stripped.startswith("|") and i + 1 < len(lines) and TABLE_DIVIDER.match(lines[i + 1].strip()):
                i = self.table(lines, i, out)
                continue
            if stripped.startswith(">"):
                quoted = []
                while i < len(lines) and lines[i].strip().startswith(">"):
                    quoted.append(re.sub(r"^\s*>\s?", "", lines[i]))
                    i += 1
                out.append("<blockquote>" + self.blocks(quoted) + "</blockquote>")
                continue
            if BULLET.match(stripped) or ORDERED.match(stripped):
                i = self.list_block(lines, i, out)
                continue
            paragraph = []
            while i < len(lines) and lines[i].strip() and not self.starts_block(lines, i):
                paragraph.append(lines[i])
                i += 1
            if not paragraph:  # a line that starts a block but was not taken by it
                paragraph.append(lines[i])
                i += 1
            out.append("<p>" + join_lines(paragraph) + "</p>")
        return "\n".join(out)

    def starts_block(self, lines, i):
        s = lines[i].strip()
        return bool(FENCE.match(s) or HEADING.match(lines[i]) or BULLET.match(s) or ORDERED.match(s)
                    or s.startswith(">") or (s.startswith("|") and i + 1 < len(lines)
                                             and TABLE_DIVIDER.match(lines[i + 1].strip())))

    def heading_id(self, text):
        base = re.sub(r"[^\w]+", "-", text).strip("-").lower() or "section"
        n = self.heading_ids.get(base, 0)
        self.heading_ids[base] = n + 1
        return base if n == 0 else f"{base}-{n}"

    def code_block(self, lines, i, fence, out):
        marker = fence.group(1)
        base = indent_of(lines[i])
        body = []
        i += 1
        while i < len(lines) and not lines[i].strip().startswith(marker):
            line = lines[i]
            body.append(line[min(base, indent_of(line)):])
            i += 1
        out.append("<pre><code>" + html.escape("\n".join(body), quote=False) + "</code></pre>")
        return i + 1

    def table(self, lines, i, out):
        header = split_row(lines[i])
        aligns = []
        for cell in split_row(lines[i + 1]):
            left, right = cell.startswith(":"), cell.endswith(":")
            aligns.append("center" if left and right else "right" if right else "")
        i += 2
        rows = []
        while i < len(lines) and lines[i].strip().startswith("|"):
            rows.append(split_row(lines[i]))
            i += 1

        def cells(tag, values):
            html_cells = []
            for n, value in enumerate(values):
                align = aligns[n] if n < len(aligns) and aligns[n] else ""
                style = f' style="text-align: {align}"' if align else ""
                html_cells.append(f"<{tag}{style}>{inline(value)}</{tag}>")
            return "<tr>" + "".join(html_cells) + "</tr>"

        body = "\n".join(cells("td", r + [""] * (len(header) - len(r))) for r in rows)
        out.append(f"<table>\n<thead>{cells('th', header)}</thead>\n<tbody>\n{body}\n</tbody>\n</table>")
        return i

    def list_block(self, lines, i, out):
        base = indent_of(lines[i])
        ordered = ORDERED.match(lines[i].strip()) is not None
        pattern = ORDERED if ordered else BULLET
        start = int(ORDERED.match(lines[i].strip()).group(1)) if ordered else 1
        items = []
        while i < len(lines):
            line = lines[i]
            marker = pattern.match(line.strip())
            if not line.strip() or indent_of(line) != base or marker is None:
                break
            content_indent = len(line) - len(marker.group(2))
            item = [marker.group(2)]
            i += 1
            # The item goes on over lines indented under its text, and over blank
            # lines that more of it follows.
            while i < len(lines):
                nxt = lines[i]
                if not nxt.strip():
                    j = i
                    while j < len(lines) and not lines[j].strip():
                        j += 1
                    if j < len(lines) and indent_of(lines[j]) >= content_indent:
                        item.extend([""] * (j - i))
                        i = j
                        continue
                    break
                if indent_of(nxt) >= content_indent:
                    item.append(nxt[content_indent:])
                elif indent_of(nxt) > base and not self.starts_block(lines, i):
                    item.append(nxt.strip())  # a lazily indented continuation line
                else:
                    break
                i += 1
            items.append(item)
            # A blank line between two items of the same list keeps the list going.
            j = i
            while j < len(lines) and not lines[j].strip():
                j += 1
            if j < len(lines) and indent_of(lines[j]) == base and pattern.match(lines[j].strip()):
                i = j
        tag = "ol" if ordered else "ul"
        start_attr = f' start="{start}"' if ordered and start != 1 else ""
        html_items = []
        for item in items:
            body = self.blocks(item)
            # A single paragraph needs no <p> inside its item.
            if body.startswith("<p>") and body.endswith("</p>") and body.count("<p>") == 1:
                body = body[3:-4]
            html_items.append(f"<li>{body}</li>")
        out.append(f"<{tag}{start_attr}>\n" + "\n".join(html_items) + f"\n</{tag}>")
        return i


def table_of_contents(headings):
    """The sections (levels 2 and 3) as nested lists of links, or nothing without any."""
    out = []
    depth = 0
    for level, anchor, text in headings:
        if level not in (2, 3):
            continue
        want = level - 1
        if depth == want:
            out.append("</li>")
        while depth < want:
            out.append("<ul>")
            depth += 1
        while depth > want:
            out.append("</li></ul></li>")
            depth -= 1
        out.append(f'<li><a href="#{anchor}">{text}</a>')
    if not out:
        return ""
    while depth > 0:
        out.append("</li></ul>")
        depth -= 1
    return '<nav class="toc">\n<strong>目录</strong>\n' + "".join(out) + "\n</nav>"


def convert(markdown, version):
    lines = markdown.replace("\r\n", "\n").replace("\t", "    ").split("\n")
    title = next((HEADING.match(l).group(2) for l in lines if HEADING.match(l)), "Tovrel")
    converter = Converter()
    body = converter.blocks(lines)
    toc = table_of_contents(converter.headings)
    # After the title, or first when the guide has none.
    end_of_title = body.find("</h1>")
    at = end_of_title + len("</h1>") if end_of_title >= 0 else 0
    body = body[:at] + "\n" + toc + body[at:]
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n"
            f"{body}\n<footer>Tovrel {html.escape(version)}</footer>\n</body>\n</html>\n")


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    global IMAGE_FOLDER
    IMAGE_FOLDER = os.path.dirname(os.path.abspath(argv[1]))
    with open(argv[1], encoding="utf-8") as f:
        page = convert(f.read(), argv[3])
    with open(argv[2], "w", encoding="utf-8", newline="\r\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
