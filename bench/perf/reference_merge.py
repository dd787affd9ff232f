#!/usr/bin/env python3
"""An independent, plain reading of the load and merge rules, for a system whose 8-bit code page is
UTF-8 (the default) or Windows-1252 (--page cp1252). It shares no code with the C++ program: the
samples' expected files and the generated data sets are checked against it.

    reference_merge.py eleves ENT ELEVES SORTIE [--champs DOSSIER] [--page utf8|cp1252] [--sans-responsable5]
    reference_merge.py profs  ENT PROFS  SORTIE [--champs DOSSIER] [--page utf8|cp1252]

Only well-formed inputs are handled (every configured column present, no short line). Letter case is
ignored through Python's case folding, which equates "ß" and "ss" as Windows does and Linux does not:
inputs where that matters are outside this reference."""
import argparse
import datetime
import os
import sys


# The system's code page: "utf8" or "cp1252".
PAGE = "utf8"


def cp1252_char(b: int) -> str:
    """The character of a Windows-1252 byte; the five bytes it leaves undefined read as the C1 controls
    of the same number, as Windows reads them."""
    return bytes([b]).decode("cp1252", errors="ignore") or chr(b)


def encode(text: str) -> bytes:
    """Text in the system's code page; a character Windows-1252 lacks becomes "?"."""
    if PAGE == "utf8":
        return text.encode("utf-8")
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode("cp1252")
        except UnicodeEncodeError:
            out += bytes([ord(ch)]) if 0x80 <= ord(ch) <= 0x9F else b"?"
    return bytes(out)


def as_text(b: bytes) -> str:
    """Bytes of the system's code page as text."""
    if PAGE == "utf8":
        return b.decode("utf-8", errors="replace")
    return "".join(cp1252_char(x) for x in b)


def decode(raw: bytes) -> str:
    """A file's bytes as text: the mark decides, then zero bytes, then UTF-8 validity, else the
    Windows-1252 table (which is how unmarked non-UTF-8 bytes are read on a UTF-8 system)."""
    if raw.startswith(b"\xef\xbb\xbf"):
        text = raw[3:].decode("utf-8", errors="replace")
    elif raw.startswith(b"\xff\xfe\x00\x00"):
        text = raw[4:].decode("utf-32-le", errors="replace")
    elif raw.startswith(b"\x00\x00\xfe\xff"):
        text = raw[4:].decode("utf-32-be", errors="replace")
    elif raw.startswith(b"\xff\xfe"):
        text = raw[2:].decode("utf-16-le", errors="replace")
    elif raw.startswith(b"\xfe\xff"):
        text = raw[2:].decode("utf-16-be", errors="replace")
    else:
        if b"\x00" in raw[:2048]:
            raise SystemExit("unmarked UTF-16/32 input is outside this reference")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            # The system's own code page, or on a UTF-8 system Windows-1252; either way the bytes
            # Windows-1252 leaves undefined read as ISO-8859-1.
            text = "".join(cp1252_char(b) for b in raw)
    return text.split("\x00", 1)[0]


def lines_of(text: str):
    out, cur, i, n = [], [], 0, len(text)
    start = 0
    while i < n:
        c = text[i]
        if c == "\r" or c == "\n":
            out.append(text[start:i])
            if c == "\r" and i + 1 < n and text[i + 1] == "\n":
                i += 1
            start = i + 1
        i += 1
    if start < n:
        out.append(text[start:])
    return out


def trim(b: bytes) -> bytes:
    i, j = 0, len(b)
    while j > i and b[j - 1] <= 0x20:
        j -= 1
    while i < j and b[i] <= 0x20:
        i += 1
    return b[i:j]


_FOLD = bytes.maketrans(b"abcdefghijklmnopqrstuvwxyz", b"ABCDEFGHIJKLMNOPQRSTUVWXYZ")


def fold(b: bytes) -> bytes:
    return b.translate(_FOLD)


def nocase(b: bytes) -> str:
    return as_text(b).casefold()


def read_field_names(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("latin-1")  # bytes unchanged, only split into lines
    return [fold(trim(line.encode("latin-1"))) for line in lines_of(text)]


def load(path, names, n, m, extra=0):
    """The column table's m lists; then, for each of the `extra` fields configured after the n, its list,
    or None when the field-name file does not name it or the header does not hold it."""
    with open(path, "rb") as f:
        text = decode(f.read())
    lines = [encode(l) for l in lines_of(text)]
    original = [nocase(fold(trim(h))) for h in lines[0].split(b";")]
    header = [fold(trim(h)) for h in lines[0].split(b";")]
    index = []
    taken = set()
    for k in range(1, n + 1):
        name = fold(names[k - 1])
        keys = [nocase(h) for h in header]
        p = keys.index(nocase(name))  # ValueError: missing column, outside this reference
        index.append(p + (k - 1))
        del header[p]
        taken.add(index[-1])
    # An extra field takes the first header entry of its name that no configured field took.
    extras = []
    for x in range(extra):
        at = None
        if n + x < len(names) and names[n + x]:
            key = nocase(fold(names[n + x]))
            at = next((i for i, h in enumerate(original) if h == key and i not in taken), None)
            if at is not None:
                taken.add(at)
        extras.append(at)
    cols = [[] for _ in range(m)]
    more = [[] if at is not None else None for at in extras]
    for line in lines[1:]:
        fields = [trim(x) for x in line.split(b";")]
        for k in range(1, n):
            cols[k - 1].append(fields[index[k - 1]])
        cols[n - 1].append(fields[index[n - 1]] if index[n - 1] < len(fields) else b"")
        for k in range(n + 1, m + 1):
            cols[k - 1].append(b"")
        for x, at in enumerate(extras):
            if at is not None:
                more[x].append(fields[at] if at < len(fields) else b"")
    return (cols, more) if extra else cols


def read_date(b: bytes):
    """A birth date as the exports write it: dd/mm/yyyy, d/m/yyyy or yyyy-mm-dd, alone or followed by a
    blank, a tab or a T and anything; (year, month, day), or None for anything else (unknown)."""
    s = b.decode("latin-1")
    at = 0

    def digits(least, most):
        nonlocal at
        start = at
        while at < len(s) and at - start < most and "0" <= s[at] <= "9":
            at += 1
        if at - start < least or (at < len(s) and "0" <= s[at] <= "9"):
            return None
        return int(s[start:at])

    def expect(c):
        nonlocal at
        if at < len(s) and s[at] == c:
            at += 1
            return True
        return False

    if s.find("-") == 4 and len(s) >= 8:
        y = digits(4, 4)
        m = digits(1, 2) if y is not None and expect("-") else None
        d = digits(1, 2) if m is not None and expect("-") else None
    else:
        d = digits(1, 2)
        m = digits(1, 2) if d is not None and expect("/") else None
        y = digits(4, 4) if m is not None and expect("/") else None
    if d is None or m is None or y is None:
        return None
    if at < len(s) and s[at] not in " \tT":
        return None
    try:
        datetime.date(y, m, d)
    except ValueError:
        return None
    return (y, m, d)


def first_by_names(ent, profile):
    """(first, last) folded -> the ENT rows of the profile with those names, in file order."""
    rows = {}
    for e in range(len(ent[0])):
        if fold(ent[1][e]) != profile:
            continue
        rows.setdefault((fold(ent[2][e]), fold(ent[3][e])), []).append(e)
    return rows


def merge_students(ent, st, guardian5, births=None):
    """`births`: the ENT accounts' birth dates, when the ENT file gives them: among the accounts of a
    student's names, the only one carrying the student's birth date is taken instead of the first."""
    by_names = first_by_names(ent, b"ELEVE")
    by_id = {}
    for e, ident in enumerate(ent[0]):
        by_id.setdefault(nocase(ident), e)
    tried = 5 if guardian5 else 4
    for s in range(len(st[0])):
        rows = by_names.get((fold(st[1][s]), fold(st[0][s])))
        if rows is None:
            continue
        e = rows[0]
        born = read_date(st[2][s])
        if births is not None and born is not None:
            dated = [r for r in rows if read_date(births[r]) == born]
            if len(dated) == 1:
                e = dated[0]
        st[13][s] = ent[0][e]
        for k in range(4, 8):
            v = ent[k][e]
            if not v:
                continue
            g = by_id.get(nocase(v))
            if g is None:
                continue
            for n in range(1, tried + 1):
                if fold(ent[3][g]) == fold(st[2 * n + 1][s]) and fold(ent[2][g]) == fold(st[2 * n + 2][s]):
                    st[13 + n][s] = ent[0][g]
                    break
    out = [b"uid_ELEVE;nom_ELEVE;prenom_ELEVE;date_naissance;nom_RESP1;prenom_RESP1;CAS_RESP1;"
           b"nom_RESP2;prenom_RESP2;CAS_RESP2;nom_RESP3;prenom_RESP3;CAS_RESP3;nom_RESP4;"
           b"prenom_RESP4;CAS_RESP4;nom_RESP5;prenom_RESP5;CAS_RESP5"]
    order = [14, 1, 2, 3, 4, 5, 15, 6, 7, 16, 8, 9, 17, 10, 11, 18, 12, 13, 19]
    for s in range(len(st[0])):
        out.append(b";".join(st[c - 1][s] for c in order))
    return out


def merge_teachers(ent, te):
    by_names = first_by_names(ent, b"ENSEIGNANT")
    for t in range(len(te[0])):
        rows = by_names.get((fold(te[1][t]), fold(te[0][t])))
        if rows is not None:
            te[2][t] = ent[0][rows[0]]
    out = [b"uid_PROF;nom_PROF;prenom_PROF"]
    for t in range(len(te[0])):
        out.append(b";".join([te[2][t], te[0][t], te[1][t]]))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kind", choices=["eleves", "profs"])
    ap.add_argument("ent")
    ap.add_argument("pronote")
    ap.add_argument("output")
    ap.add_argument("--champs", default=os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
    ap.add_argument("--page", choices=["utf8", "cp1252"], default="utf8", help="the system's code page")
    ap.add_argument("--sans-responsable5", action="store_true",
                    help="compare links with guardians 1 to 4 only")
    a = ap.parse_args()
    global PAGE
    PAGE = a.page
    ent, (births,) = load(a.ent, read_field_names(os.path.join(a.champs, "noms_champs_ent.txt")), 8, 8, extra=1)
    if a.kind == "eleves":
        st = load(a.pronote, read_field_names(os.path.join(a.champs, "noms_champs_pronote.txt")), 13, 19)
        lines = merge_students(ent, st, not a.sans_responsable5, births)
    else:
        te = load(a.pronote, read_field_names(os.path.join(a.champs, "noms_champs_pronote_profs.txt")), 2, 3)
        lines = merge_teachers(ent, te)
    data = b"".join(l + b"\r\n" for l in lines)
    if a.output == "-":
        sys.stdout.buffer.write(data)
    else:
        with open(a.output, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
