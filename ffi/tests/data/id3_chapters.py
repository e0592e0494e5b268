"""Prints the chapter tag of an MP3 file as mutagen reads it, one line each: the tag
version, every table of contents (element id, flags, children) and every chapter (element
id, start and end in ms, title)."""
import sys

from mutagen.id3 import ID3

sys.stdout.reconfigure(encoding="utf-8")
tag = ID3(sys.argv[1], translate=False)
print("version %d.%d" % (tag.version[0], tag.version[1]))
for toc in tag.getall("CTOC"):
    print("CTOC %s %d %s" % (toc.element_id, int(toc.flags), ",".join(toc.child_element_ids)))
for chapter in tag.getall("CHAP"):
    titles = chapter.sub_frames.getall("TIT2")
    title = str(titles[0].text[0]) if titles else ""
    print("CHAP %s %d %d %s" % (chapter.element_id, chapter.start_time, chapter.end_time, title))
