#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the toolkit's sample movies back with Debian's yaswfp, a SWF parser
written apart from ours: what was written is what the format says.

Usage: check_movies.py SWF_SAMPLE_MOVIES_PROGRAM
"""
import io
import lzma
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

from yaswfp import swfparser

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def names(tags):
    return [t.name for t in tags]


def parse(data):
    return swfparser.SWFParser(io.BytesIO(data))


def unzws(data):
    """A "ZWS" movie as "FWS", decoded with Python's own LZMA."""
    props = data[12:17]
    d = props[0]
    filters = [{"id": lzma.FILTER_LZMA1, "lc": d % 9, "lp": (d // 9) % 5, "pb": d // 45,
                "dict_size": struct.unpack("<I", props[1:5])[0]}]
    length = struct.unpack("<I", data[4:8])[0]
    body = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=filters).decompress(data[17:],
                                                                             length - 8)
    return b"FWS" + data[3:8] + body


def bitmap(tag):
    """(id, format, width, height, decompressed length, expected length)."""
    raw = tag.raw_payload
    ident, fmt, width, height = struct.unpack("<HBHH", raw[:7])
    alpha = tag.name == "DefineBitsLossless2"
    if fmt == 3:
        colors = raw[7] + 1
        pixels = zlib.decompress(raw[8:])
        expected = colors * (4 if alpha else 3) + ((width + 3) & ~3) * height
    else:
        pixels = zlib.decompress(raw[7:])
        expected = width * height * 4
    return ident, fmt, width, height, len(pixels), expected


def check_shapes(movie, label):
    h = movie.header
    check(h.Version == 8 and h.FrameCount == 2, f"{label}: header {h}")
    check(h.FrameRate == 24 * 256, f"{label}: frame rate {h.FrameRate}")
    tags = movie.tags
    check(names(tags) == [
        "FileAttributes", "SetBackgroundColor", "DefineShape3", "DefineBitsLossless2",
        "DefineShape3", "DefineBitsLossless", "DefineShape3", "DefineFont2", "DefineEditText",
        "DefineShape3", "DefineSprite", "PlaceObject2", "PlaceObject2", "PlaceObject2",
        "PlaceObject2", "PlaceObject2", "DoAction", "ShowFrame", "ShowFrame"],
        f"{label}: tags {names(tags)}")
    check(all(type(t).__name__ != "FailingObject" for t in tags),
          f"{label}: yaswfp failed on {[t.name for t in tags if type(t).__name__ == 'FailingObject']}")
    check(tags[1].BackgroundColor == [238, 238, 238], f"{label}: background")
    check(tags[2].ShapeBounds == (400, 2400, 400, 1600), f"{label}: red bounds {tags[2].ShapeBounds}")
    green = bitmap(tags[3])
    check(green[1:] == (5, 40, 40, 6400, 6400), f"{label}: green bitmap {green}")
    stripes = bitmap(tags[5])
    check(stripes[1:] == (3, 64, 32, 6 + 64 * 32, 6 + 64 * 32), f"{label}: striped bitmap {stripes}")
    font = tags[7]
    check(font.FontName == "_sans" and font.NumGlyphs == 0, f"{label}: font")
    text = tags[8]
    check((text.VariableName, text.InitialText, text.FontID, text.FontHeight, text.ReadOnly) ==
          ("message", "Hello", font.FontID, 320, 1), f"{label}: text field")
    sprite = tags[10]
    check(sprite.FrameCount == 3 and names(sprite.ControlTags) == [
        "PlaceObject2", "ShowFrame", "FrameLabel", "PlaceObject2", "ShowFrame", "ShowFrame"],
        f"{label}: sprite")
    check(sprite.ControlTags[2].Name == "second", f"{label}: frame label")
    check(sprite.ControlTags[3].PlaceFlagMove == 1 and sprite.ControlTags[3].Matrix.TranslateX == 200,
          f"{label}: sprite move")
    places = tags[11:16]
    check([p.Depth for p in places] == [1, 2, 3, 4, 5], f"{label}: depths")
    check([getattr(p, "Name", None) for p in places] == ["Red", None, None, "Message", "Spinner"],
          f"{label}: names")
    spinner = places[4]
    check(spinner.PlaceFlagHasClipActions == 1 and spinner.Matrix.TranslateX == 6000 and
          spinner.Matrix.TranslateY == 5000, f"{label}: spinner placement")
    check(names(tags[16].Actions) == ["ActionStop"], f"{label}: frame actions")


def pushed(actions):
    """The names of the actions, with each push's value (constants looked up)."""
    pool = []
    out = []
    for a in actions:
        if a.name == "ActionConstantPool":
            pool = a.ConstantPool
        elif a.name == "ActionPush":
            if hasattr(a, "Constant8") or hasattr(a, "Constant16"):
                out.append(pool[getattr(a, "Constant8", getattr(a, "Constant16", 0))])
            else:
                out.append(getattr(a, "String", getattr(a, "Integer", None)))
        else:
            out.append(a.name)
    return out


def check_script(movie):
    tags = movie.tags
    check(names(tags) == ["FileAttributes", "SetBackgroundColor", "DefineSprite", "PlaceObject2",
                          "DoAction", "ShowFrame", "ShowFrame"], f"script: tags {names(tags)}")
    frames = tags[2].ControlTags
    check(tags[2].FrameCount == 5 and names(frames).count("DoAction") == 5, "script: PageCtrl frames")
    first = pushed(frames[0].Actions)
    check(first == ["ActionStop", "FSCommand:frame", "1", "ActionGetURL2"],
          f"script: frame 1 of PageCtrl {first}")
    actions = tags[4].Actions
    check(actions[0].name == "ActionConstantPool", "script: the constant pool comes first")
    pool = actions[0].ConstantPool
    for text in ("FSCommand:hello", "FSCommand:sum", "pageAdd", "addCallback", "echo",
                 "MovieClipLoader", "shapes.swf", "onKeyDown", "onMouseWheel", "onResize"):
        check(text in pool, f"script: {text!r} missing from the pool")
    # yaswfp knows ActionGetURL2 only by name: its one flag byte is 0 for a
    # Flash command (no variables sent, the target a window).
    urls = [a for a in actions if a.name == "ActionGetURL2"]
    check(len(urls) == 7 and all(a.raw_payload == b"\0" for a in urls), "script: seven fscommands")
    check(names(actions).count("ActionDefineFunction2") == 7, "script: seven functions")
    check(all(type(a).__name__ != "UnknownAction" for a in actions if a.name != "ActionGetURL2"),
          "script: unknown actions")
    # Every constant index pushed is inside the pool.
    for a in actions:
        index = getattr(a, "Constant8", getattr(a, "Constant16", None))
        if index is not None:
            check(index < len(pool), f"script: constant {index} outside the pool")


def check_bridged(movie, script):
    tags = movie.tags
    check(movie.header.Signature == "FWS", "bridged: served uncompressed")
    check(names(tags) == ["FileAttributes", "SetBackgroundColor", "DoAction"] + names(script.tags)[2:],
          f"bridged: tags {names(tags)}")
    bridge = tags[2].Actions
    functions = [a for a in bridge if a.name == "ActionDefineFunction2"]
    check([(f.NumParams, f.RegisterCount, [(p.Register, p.ParamName) for p in f.Parameters])
           for f in functions] == [(2, 3, [(1, "name"), (2, "value")]),
                                   (2, 3, [(1, "target"), (2, "frame")])],
          "bridged: the two functions")
    check([f.CodeSize for f in functions] == [9, 50], "bridged: function lengths")
    check(all(f.SupressThisFlag and f.SupressArgumentsFlag and f.SupressSuperFlag
              for f in functions), "bridged: function flags")
    strings = [a.String for a in bridge if a.name == "ActionPush" and hasattr(a, "String")]
    check(strings.count("addCallback") == 2 and "VellumSetVariable" in strings and
          "VellumGotoFrame" in strings and "movieclip" in strings, f"bridged: names {strings}")
    check(names(bridge)[-2:] == ["ActionCallMethod", "ActionPop"], "bridged: ends with the call")


def main():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True)
        read = {p.name: p.read_bytes() for p in Path(folder).iterdir()}
    shapes = parse(read["shapes.swf"])
    check_shapes(shapes, "shapes.swf")
    check_shapes(parse(read["shapes-cws.swf"]), "shapes-cws.swf")
    check(read["shapes-zws.swf"][:3] == b"ZWS", "shapes-zws.swf: signature")
    check(unzws(read["shapes-zws.swf"]) == read["shapes.swf"], "shapes-zws.swf: not the same movie")
    script = parse(read["script.swf"])
    check(script.header.Signature == "CWS", "script.swf: compressed")
    check_script(script)
    check_bridged(parse(read["script-bridged.swf"]), script)
    for failure in failures:
        print("FAIL:", failure)
    checks = "shapes.swf, shapes-cws.swf, shapes-zws.swf, script.swf, script-bridged.swf"
    print(f"{'all good' if not failures else 'failures'}: {checks}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
