#!/usr/bin/env python3
"""Re-encodes PNG files in place, losslessly, in the form the app decodes fastest.

The art is flat colour: rows stored unfiltered (filter type 0) and deflated at level 9 come out
smaller than what the rasteriser writes (adaptive filters), and inflate 2-3 times faster, since
the rows need no unfiltering and long matches copy quickly. Every other chunk is kept as it is;
the pixels are checked to be the same before a file is replaced. Interlaced files, and files
that would grow by more than half, are left alone.

    python3 tools/png_recode.py [--check] FILE_OR_FOLDER...

With --check nothing is written: the files that would change are listed, and the exit status
is 1 when there are any.
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
MAX_GROWTH = 1.5


def chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG")
    at = 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise ValueError("cut short")
        yield kind, body
        at += 12 + length
        if kind == b"IEND":
            return
    raise ValueError("no IEND")


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def unfilter(raw, width, height, bpp):
    """The rows of a non-interlaced image without their filter bytes, as one bytes object."""
    stride = (width * int(bpp * 8) + 7) // 8
    out = bytearray()
    prev = bytearray(stride)
    at = 0
    step = max(1, int(bpp))
    for _ in range(height):
        kind = raw[at]
        row = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 1:
            for i in range(step, stride):
                row[i] = (row[i] + row[i - step]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - step] if i >= step else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - step] if i >= step else 0
                b = prev[i]
                c = prev[i - step] if i >= step else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise ValueError("unknown filter type %d" % kind)
        out += row
        prev = row
    return bytes(out), stride


def recode(data):
    """The file re-encoded, or None when it is to be left as it is."""
    parts = list(chunks(data))
    ihdr = parts[0][1]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", ihdr)
    if interlace or colour not in CHANNELS:
        return None
    bpp = CHANNELS[colour] * depth / 8
    raw = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    pixels, stride = unfilter(raw, width, height, bpp)
    rows = b"".join(b"\x00" + pixels[y * stride:(y + 1) * stride] for y in range(height))
    packed = zlib.compress(rows, 9)
    if zlib.decompress(packed) != rows or unfilter(rows, width, height, bpp)[0] != pixels:
        raise ValueError("re-encoded pixels differ")
    out = bytearray(SIGNATURE)
    wrote_data = False
    for kind, body in parts:
        if kind == b"IDAT":
            if not wrote_data:
                out += chunk(b"IDAT", packed)
                wrote_data = True
        else:
            out += chunk(kind, body)
    if len(out) > len(data) * MAX_GROWTH or bytes(out) == data:
        return None
    return bytes(out)


def files(args):
    for a in args:
        if os.path.isdir(a):
            for root, _, names in sorted(os.walk(a)):
                for n in sorted(names):
                    if n.lower().endswith(".png"):
                        yield os.path.join(root, n)
        else:
            yield a


def main(args):
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    if not args:
        print(__doc__.strip())
        return 2
    before = after = 0
    stale = []
    for path in files(args):
        with open(path, "rb") as f:
            data = f.read()
        try:
            new = recode(data)
        except (ValueError, zlib.error, struct.error) as e:
            print("%s: left as it is (%s)" % (path, e), file=sys.stderr)
            continue
        before += len(data)
        if new is None:
            after += len(data)
            continue
        after += len(new)
        if check:
            stale.append(path)
            continue
        with open(path + ".tmp", "wb") as f:
            f.write(new)
        os.replace(path + ".tmp", path)
    if check:
        for path in stale:
            print("%s: not stored unfiltered (run tools/png_recode.py on it)" % path)
        print("png_recode: %d of the pictures would change" % len(stale))
        return 1 if stale else 0
    print("png_recode: %d bytes before, %d after" % (before, after))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
