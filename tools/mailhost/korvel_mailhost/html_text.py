"""An HTML part as text for a reader without HTML: Debian's html2text, set for the mail
browser (78 columns, no emphasis marks, no Markdown escapes, links as numbered references)."""
import html2text

from .text_layout import WIDTH

HTML_LIMIT = 1024 * 1024  # characters of one HTML part given to the renderer (about a second)


# html2text escapes Markdown's characters with backslashes and has no setting to keep from
# it; a reader of plain text wants the characters as they were written. This host is the
# module's only user, so the escape is turned off for the process.
def _unescaped(text: str, snob: bool = False) -> str:
    return text


html2text.escape_md_section = _unescaped


def html_as_text(html: str) -> tuple[str, str | None]:
    """(text, note): the rendered text, and a note to show where the HTML had to be cut."""
    note = None
    if len(html) > HTML_LIMIT:
        html = html[:HTML_LIMIT]
        note = (f"[The HTML text was longer than {HTML_LIMIT // 1024 // 1024} MB: the rest is "
                "left out.]")
    renderer = html2text.HTML2Text()
    renderer.body_width = WIDTH
    renderer.ignore_emphasis = True
    renderer.inline_links = False
    renderer.wrap_links = False
    renderer.images_to_alt = True
    renderer.unicode_snob = True
    text = renderer.handle(html)
    return text.strip("\n"), note
