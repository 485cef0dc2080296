#!/usr/bin/env python3
"""Makes the seeds of the zip reader's fuzz target (fuzz/corpus/zip_reader).

The seeds are committed, made once by this script, so that the fuzz step
needs no zip tool; the script stays to say how each seed was made and to
make the set again should it change. Each seed is an archive of a few small
members, written by one of the tools other people's archives come from:
7-Zip (7z, p7zip-full), bsdtar (libarchive-tools), Info-ZIP's zip and
Python's zipfile, all of which scripts/install-deps installs. Between them
they hold ZIP64 fields in each place (a local header, a central directory
entry, the ZIP64 end record and its locator), data descriptors, names in
code page 437, in UTF-8 with and without the flag, and beside an Info-ZIP
Unicode path field, and the methods and encryption the reader refuses; the
damaged archives are those the archive test makes, each fault on an
archive of its own.

    fuzz/make_zip_seeds.py [OUT]    OUT defaults to fuzz/corpus/zip_reader
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# A fixed time for every file zipped, so that the tools' own date fields do
# not change from one making to the next.
WHEN = 1_704_067_200  # 2024-01-01 00:00:00 UTC


def run(args, cwd, stdin=None, out=None):
    """Runs a tool in cwd; its standard output goes to `out` when given."""
    with open(out, "wb") if out else open(os.devnull, "wb") as sink:
        subprocess.run(args, cwd=cwd, input=stdin, stdout=sink, check=True)


def files(folder, members):
    """Writes {name: bytes} into folder (names may be bytes), dated WHEN."""
    for name, data in members.items():
        path = os.path.join(os.fsencode(folder), name if isinstance(name, bytes) else name.encode())
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (WHEN, WHEN))


SMALL = {"manifest.json": b'{"product": "x", "format": 1}\n', "notes/a.txt": b"hello\n"}
# Compresses well, so that the tools deflate it.
LIST = {"list.json": b'[\n  {"id": 1},\n' + b'  {"id": 2},\n' * 40 + b'  {"id": 3}\n]'}


def seven_zip(work, out):
    """7-Zip: stored, deflated, a member read from standard input (its local
    header carries ZIP64 sizes), UTF-8 names flagged, AES encryption and
    bzip2, the last two of which the reader refuses."""
    files(work, {**SMALL, **LIST, "é.txt": b"utf-8\n"})
    run(["7z", "a", "-tzip", "-mx=0", f"{out}/7z-stored.zip", "manifest.json", "notes"], work)
    run(["7z", "a", "-tzip", "-mx=9", f"{out}/7z-deflated.zip", "list.json"], work)
    run(["7z", "a", "-tzip", "-sistdin.txt", f"{out}/7z-stdin-zip64-local.zip"], work, stdin=b"from standard input\n")
    run(["7z", "a", "-tzip", "-mcu=on", f"{out}/7z-utf8-flag.zip", "é.txt"], work)
    run(["7z", "a", "-tzip", "-psecret", "-mem=AES256", f"{out}/7z-aes.zip", "notes/a.txt"], work)
    run(["7z", "a", "-tzip", "-mm=BZip2", f"{out}/7z-bzip2.zip", "list.json"], work)


def bsdtar(work, out):
    """bsdtar (libarchive): deflated members followed by data descriptors,
    the same with ZIP64 (a ZIP64 end record and locator, ZIP64 data
    descriptors), and stored members beside a folder entry and a symbolic
    link."""
    files(work, {**SMALL, **LIST})
    os.symlink("a.txt", os.path.join(work, "notes", "link"))
    run(["bsdtar", "--format", "zip", "-cf", f"{out}/bsdtar-descriptors.zip", "manifest.json", "list.json"], work)
    run(["bsdtar", "--format", "zip", "--options", "zip:zip64", "-cf", f"{out}/bsdtar-zip64.zip",
         "manifest.json", "list.json"], work)
    run(["bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf",
         f"{out}/bsdtar-folder-and-link.zip", "notes"], work)


def info_zip(work, out):
    """Info-ZIP's zip: ZIP64 forced (in each local header and central
    directory entry); a file and standard input streamed to a pipe (ZIP64
    sizes in the local headers, data descriptors after the data); the same
    with ZIP64 forced, whose end record points to a ZIP64 end record zip
    never writes, so that no reader takes it (unzip neither); a name in code
    page 437 and one in UTF-8, neither flagged; traditional encryption; and
    an archive comment."""
    files(work, {**SMALL, **LIST, b"caf\x82.txt": b"code page 437\n", "é.txt": b"utf-8, no flag\n"})
    run(["zip", "-q", "-fz", f"{out}/infozip-zip64.zip", "manifest.json", "list.json"], work)
    # To a pipe, so that zip cannot go back to a header once the data is out.
    for name, args in (("infozip-stream.zip", ["-", "notes/a.txt", "-"]),
                       ("infozip-stream-zip64-broken.zip", ["-fz", "-", "-"])):
        streamed = subprocess.run(["zip", "-q", *args], cwd=work, input=b"piped\n" * 20,
                                  stdout=subprocess.PIPE, check=True).stdout
        with open(f"{out}/{name}", "wb") as f:
            f.write(streamed)
    run(["zip", "-q", f"{out}/infozip-names.zip", b"caf\x82.txt", "é.txt"], work)
    run(["zip", "-q", "-P", "secret", f"{out}/infozip-encrypted.zip", "notes/a.txt"], work)
    run(["zip", "-q", "-z", f"{out}/infozip-comment.zip", "manifest.json"], work,
        stdin=b"an archive comment\n.\n")


def python_zipfile(out):
    """Python's zipfile: deflated with a UTF-8 name flagged, written to a
    stream it cannot seek (data descriptors), ZIP64 in every place it has
    (every size and offset, and the end records, small as they are), and a
    name in code page 437 beside an Info-ZIP Unicode path field."""
    when = (2024, 1, 1, 0, 0, 0)

    def put(z, name, data, method=zipfile.ZIP_DEFLATED, **kw):
        info = zipfile.ZipInfo(name, when)
        info.compress_type = method
        with z.open(info, "w", **kw) as f:
            f.write(data)

    with zipfile.ZipFile(f"{out}/python-deflated.zip", "w") as z:
        put(z, "list.json", LIST["list.json"])
        put(z, "pdfs/é.pdf", b"%PDF-1.7 x")

    class Unseekable(io.RawIOBase):
        def __init__(self):
            self.data = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.data += b
            return len(b)

    stream = Unseekable()
    with zipfile.ZipFile(stream, "w") as z:
        put(z, "manifest.json", SMALL["manifest.json"])
        put(z, "notes/a.txt", SMALL["notes/a.txt"], zipfile.ZIP_STORED)
    with open(f"{out}/python-descriptors.zip", "wb") as f:
        f.write(stream.data)

    limits = (zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT)
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 0, 0
    try:
        with zipfile.ZipFile(f"{out}/python-zip64-everywhere.zip", "w") as z:
            put(z, "manifest.json", SMALL["manifest.json"], zipfile.ZIP_STORED, force_zip64=True)
            put(z, "pdfs/d1.pdf", b"%PDF-1.7 x", force_zip64=True)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = limits

    # zipfile writes a name as ASCII or flagged UTF-8, so the name is written
    # as "cafX.txt" and its X made the byte 0x82 afterwards.
    raw = b"caf\x82.txt"
    unicode_path = "café.txt".encode()
    field = struct.pack("<BI", 1, zlib.crc32(raw)) + unicode_path
    with zipfile.ZipFile(f"{out}/python-unicode-path.zip", "w") as z:
        info = zipfile.ZipInfo("cafX.txt", when)
        info.extra = struct.pack("<HH", 0x7075, len(field)) + field
        z.writestr(info, b"named twice\n")
    patch(f"{out}/python-unicode-path.zip", b"cafX.txt", raw)


def patch(path, old, new):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data.replace(old, new))


def damaged(out):
    """The archive test's lies, each on an archive of two members: a.json
    (stored, "hello") and b.json (deflated, 3000 times "x")."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr(zipfile.ZipInfo("a.json", (2024, 1, 1, 0, 0, 0)), b"hello")
        info = zipfile.ZipInfo("b.json", (2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, b"x" * 3000)
    good = buf.getvalue()
    u16 = lambda s, at: struct.unpack_from("<H", s, at)[0]
    u32 = lambda s, at: struct.unpack_from("<I", s, at)[0]
    end = len(good) - 22
    directory = u32(good, end + 16)
    second_entry = directory + 46 + 6 + u16(good, directory + 30) + u16(good, directory + 32)
    second_local = u32(good, second_entry + 42)

    def p16(at, v):
        return lambda s: struct.pack_into("<H", s, at, v)

    def p32(at, v):
        return lambda s: struct.pack_into("<I", s, at, v)

    def both(*edits):
        def edit(s):
            for e in edits:
                e(s)
        return edit

    def set_byte(at, v):
        def edit(s):
            s[at] = v
        return edit

    cases = {
        "no-end-record": lambda s: s.__delitem__(slice(end, None)),
        "directory-past-end-record": p32(end + 12, 5000),
        "fewer-entries-than-counted": both(p16(end + 8, 3), p16(end + 10, 3)),
        "more-entries-than-counted": both(p16(end + 8, 1), p16(end + 10, 1)),
        "several-disks": p16(end + 4, 1),
        "directory-entry-damaged": set_byte(directory, ord("X")),
        "size-without-zip64-value": p32(directory + 24, 0xFFFFFFFF),
        "utf8-flag-on-other-bytes": both(p16(directory + 8, 0x0800), set_byte(directory + 46, 0xFF)),
        "local-name-differs": set_byte(30, ord("z")),
        "local-size-differs": p32(22, 6),
        "local-header-missing": set_byte(second_local, ord("X")),
        "data-past-end-of-file": p32(directory + 20, 0x7FFFFFF0),
        "crc-mismatch": both(p32(14, 1), p32(directory + 16, 1)),
        "deflate-data-damaged": set_byte(second_local + 30 + 6, 0xFF),
        "two-entries-one-data": p32(second_entry + 42, 0),
        "data-over-next-header": both(*(p32(at, second_local - 30 - 6 + 1)
                                        for at in (18, 22, directory + 20, directory + 24))),
        "local-extra-over-next-header": p16(28, u16(good, 28) + 1),
        "data-into-directory": p32(second_entry + 20, u32(good, second_entry + 20) + 1),
        "local-header-in-directory": p32(second_entry + 42, directory + 4),
        "local-header-after-directory": p32(second_entry + 42, end),
        "local-header-past-end": p32(second_entry + 42, len(good) + 100),
    }
    with open(f"{out}/damaged-none.zip", "wb") as f:
        f.write(good)
    for name, edit in cases.items():
        bytes_ = bytearray(good)
        edit(bytes_)
        with open(f"{out}/damaged-{name}.zip", "wb") as f:
            f.write(bytes_)
    # The same two members with the directory listing them in the other
    # order than the file holds them: no fault.
    swapped = good[:directory] + good[second_entry:end] + good[directory:second_entry] + good[end:]
    with open(f"{out}/damaged-directory-out-of-order.zip", "wb") as f:
        f.write(swapped)


def main(argv):
    out = os.path.abspath(argv[0] if argv else os.path.join(HERE, "corpus", "zip_reader"))
    for tool in ("7z", "bsdtar", "zip"):
        if shutil.which(tool) is None:
            sys.exit(f"make_zip_seeds: {tool} is missing; scripts/install-deps installs it")
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    for make in (seven_zip, bsdtar, info_zip):
        with tempfile.TemporaryDirectory() as work:
            make(work, out)
    python_zipfile(out)
    damaged(out)
    names = sorted(os.listdir(out))
    total = sum(os.path.getsize(os.path.join(out, n)) for n in names)
    print(f"make_zip_seeds: {len(names)} seeds, {total} bytes, in {out}")


if __name__ == "__main__":
    main(sys.argv[1:])
