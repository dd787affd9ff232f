#!/usr/bin/env python3
"""How often the review list names the right account first.

    near_score.py injecter DOSSIER SORTIE [--nombre N] [--graine G]
        From a data set of jumelor-gen (written with --naissances, so that the ENT gives its accounts'
        birth dates), writes into SORTIE the same ENT file and an EXP_ELEVE.txt in which about N
        students whom the merge matches had their names altered by one near miss each, every kind in
        an equal share (as far as the data holds names it can alter), and verite.csv: for each altered
        row its line, its kind and its true account (the one of its names and birth date).

    near_score.py noter SORTIE RAPPORT [--titre T]
        Scores the review list RAPPORT (UTF-8) written for SORTIE: for each altered row, whether the
        list's first proposal is its true account (right), another (wrong), or there is none. Prints a
        table per kind and overall, then two checks over the whole list: first proposals whose names
        another proposal of the same row carries, with no word that the names cannot decide; homonym
        lines of matched rows where exactly one account has the row's birth date and it is not the
        one taken, and how many of them name it.

Independent of the program: names are compared here by Python's own Unicode tables.
"""
import argparse
import csv
import os
import random
import sys
import unicodedata

SURNAMES = ["MARTIN", "BERNARD", "THOMAS", "PETIT", "ROBERT", "RICHARD", "DURAND", "DUBOIS", "MOREAU", "LAURENT"]
PARTICLES = {"SAINT", "SAINTE", "LE", "LA", "LES", "DE", "DU", "DES", "D'", "L'"}
KINDS = [
    ("casse", "accented capitals"),
    ("accents", "accents dropped"),
    ("separateur", "hyphen or blank"),
    ("apostrophe", "apostrophe"),
    ("ligature", "œ written oe"),
    ("inversion", "names swapped"),
    ("ajout", "second family name added"),
    ("coupe", "second family name cut"),
    ("frappe", "one letter"),
]


def fold(s):
    """The merge's folding: only a to z become capitals."""
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in s)


def loose(s):
    s = unicodedata.normalize("NFD", s.casefold())
    s = "".join(c for c in s if not unicodedata.combining(c) and c not in " -'\u2019\u2010\u2011")
    return s.replace("œ", "oe").replace("æ", "ae").replace("ß", "ss")


def read_date(s):
    """yyyymmdd of dd/mm/yyyy, d/m/yyyy or yyyy-mm-dd (a time may follow after a blank or a T), else None."""
    s = s.split(" ")[0].split("T")[0]
    try:
        if "-" in s:
            y, m, d = s.split("-")
            if len(y) != 4:
                return None
        else:
            d, m, y = s.split("/")
            if len(y) != 4 or not 1 <= len(d) <= 2 or not 1 <= len(m) <= 2:
                return None
        import datetime
        return datetime.date(int(y), int(m), int(d)).toordinal()
    except ValueError:
        return None


def read_table(path, encoding):
    with open(path, "rb") as f:
        text = f.read().decode(encoding)
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    header = [h.strip() for h in lines[0].split(";")]
    return header, [l.split(";") for l in lines[1:]]


def ent_students(path):
    header, rows = read_table(path, "utf-8-sig")
    col = {name: header.index(name) for name in ("Identifiant", "Profil", "Prenom", "Nom")}
    born = header.index("Date de naissance") if "Date de naissance" in header else None
    out = []
    for i, r in enumerate(rows):
        if fold(r[col["Profil"]].strip()) != "ELEVE":
            continue
        out.append({"line": i + 2, "id": r[col["Identifiant"]].strip(), "first": r[col["Prenom"]].strip(),
                    "last": r[col["Nom"]].strip(), "born": read_date(r[born].strip()) if born is not None else None})
    return out


def alter(kind, last, first, rng):
    """The names spelt by one near miss of `kind`, or None when they give it no hold."""
    accented = lambda s: any(unicodedata.decomposition(c) for c in s if c.isalpha() and ord(c) > 127)
    if kind == "casse":
        return (last, first.upper()) if any(c.islower() and ord(c) > 127 for c in first) else None
    if kind == "accents":
        if not accented(last + first):
            return None
        strip = lambda s: "".join(c for c in unicodedata.normalize("NFD", s) if not unicodedata.combining(c))
        return unicodedata.normalize("NFC", strip(last)), unicodedata.normalize("NFC", strip(first))
    if kind == "separateur":
        for which in (0, 1):
            n = (last, first)[which]
            if "-" in n or " " in n:
                n = n.replace("-", "\0").replace(" ", "-").replace("\0", " ") if rng.random() < 0.5 else n.replace("-", "").replace(" ", "")
                return (n, first) if which == 0 else (last, n)
        return None
    if kind == "apostrophe":
        return (last.replace("'", ""), first) if "'" in last else None
    if kind == "ligature":
        return (last.replace("Œ", "OE"), first.replace("œ", "oe")) if "Œ" in last or "œ" in first else None
    if kind == "inversion":
        return first, last
    if kind == "ajout":
        return last + " " + rng.choice(SURNAMES), first
    if kind == "coupe":
        # Two family names joined by a hyphen, not a name such as SAINT-MARTIN or LE-GALL.
        parts = last.split("-")
        if len(parts) != 2 or " " in last or parts[0] in PARTICLES or len(parts[0]) < 3:
            return None
        return parts[0], first
    if kind == "frappe":
        letters = [i for i in range(1, len(last)) if "A" <= last[i] <= "Z"]
        if len(last) < 6 or not letters:
            return None
        i = rng.choice(letters)
        if rng.random() < 0.5:
            return last[:i] + last[i + 1:], first
        return last[:i] + ("Y" if last[i] == "Z" else chr(ord(last[i]) + 1)) + last[i + 1:], first
    raise ValueError(kind)


def inject(a):
    ent_path = os.path.join(a.dossier, "ENT-Identifiants-0350012.csv")
    accounts = ent_students(ent_path)
    by_names = {}
    for acc in accounts:
        by_names.setdefault((fold(acc["first"]), fold(acc["last"])), []).append(acc)
    with open(os.path.join(a.dossier, "EXP_ELEVE.txt"), "rb") as f:
        text = f.read().decode("cp1252")
    lines = text.split("\r\n")
    end = lines.pop() if lines[-1] == "" else None
    header = lines[0].split(";")
    c_last, c_first, c_born = header.index("Nom"), header.index("Prenom"), header.index("Date de naissance")
    # The students the merge matches, each with the one account of their names and birth date.
    matched = []
    for i in range(1, len(lines)):
        f = lines[i].split(";")
        accs = by_names.get((fold(f[c_first]), fold(f[c_last])), [])
        born = read_date(f[c_born])
        true = [acc for acc in accs if born is not None and acc["born"] == born]
        if accs and len(true) == 1:
            matched.append((i, true[0]))
    rng = random.Random(a.graine)
    rng.shuffle(matched)
    share = a.nombre // len(KINDS)
    used, truth = set(), []
    for kind, _ in KINDS:
        got = 0
        for i, acc in matched:
            if got == share:
                break
            if i in used:
                continue
            f = lines[i].split(";")
            names = alter(kind, f[c_last], f[c_first], rng)
            # An altered row must still be missed by the merge, and written in the export's code page.
            if names is None or (fold(names[1]), fold(names[0])) in by_names:
                continue
            try:
                ";".join(names).encode("cp1252")
            except UnicodeEncodeError:
                continue
            f[c_last], f[c_first] = names
            lines[i] = ";".join(f)
            used.add(i)
            truth.append((i + 1, kind, acc["id"], acc["line"]))
            got += 1
    os.makedirs(a.sortie, exist_ok=True)
    with open(os.path.join(a.sortie, "EXP_ELEVE.txt"), "wb") as f:
        f.write("\r\n".join(lines + ([end] if end is not None else [])).encode("cp1252"))
    target = os.path.join(a.sortie, "ENT-Identifiants-0350012.csv")
    if os.path.lexists(target):
        os.remove(target)
    os.symlink(os.path.abspath(ent_path), target)
    with open(os.path.join(a.sortie, "verite.csv"), "w", newline="") as f:
        w = csv.writer(f, delimiter=";")
        w.writerow(["ligne", "genre", "compte_ENT", "ligne_ENT"])
        w.writerows(sorted(truth))
    counts = {k: sum(1 for t in truth if t[1] == k) for k, _ in KINDS}
    print(f"{len(truth)} lignes altérées : " + ", ".join(f"{k} {n}" for k, n in counts.items()), file=sys.stderr)


def score(a):
    with open(os.path.join(a.sortie, "verite.csv"), newline="") as f:
        truth = {int(r["ligne"]): r for r in csv.DictReader(f, delimiter=";")}
    with open(a.rapport, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter=";"))
    proposals = {}
    homonym_lines = []
    for r in rows:
        if r["motif"] == "sans compte ENT":
            proposals.setdefault(int(r["ligne"]), []).append(r)
        elif r["motif"] == "plusieurs comptes ENT":
            homonym_lines.append(r)

    table = {k: [0, 0, 0] for k, _ in KINDS}
    for line, t in truth.items():
        first = proposals.get(line, [{}])[0]
        if not first or first.get("code") == "AUCUN":
            table[t["genre"]][2] += 1
        elif first["ligne_ENT"] == t["ligne_ENT"]:
            table[t["genre"]][0] += 1
        else:
            table[t["genre"]][1] += 1

    # First proposals another proposal's names repeat, the birth date telling them no more apart.
    def birth(r):
        return "same" if "même date de naissance" in r["raison"] else "other" if "date de naissance différente" in r["raison"] else "?"
    shared = unwarned = 0
    for props in proposals.values():
        head = props[0]
        if head["code"] == "AUCUN":
            continue
        names = (loose(head["nom_ENT"]), loose(head["prenom_ENT"]))
        if any((loose(p["nom_ENT"]), loose(p["prenom_ENT"])) == names and birth(p) == birth(head) for p in props[1:]):
            shared += 1
            unwarned += "homonymes" not in head["raison"]

    # Homonym lines of matched rows: the account of the row's birth date, when exactly one has it.
    ent = ent_students(os.path.join(a.sortie, "ENT-Identifiants-0350012.csv"))
    by_names = {}
    for acc in ent:
        by_names.setdefault((fold(acc["first"]), fold(acc["last"])), []).append(acc)
    with open(os.path.join(a.sortie, "EXP_ELEVE.txt"), "rb") as f:
        export = f.read().decode("cp1252").split("\r\n")
    header = export[0].split(";")
    c_born = header.index("Date de naissance")
    should = named = 0
    for r in homonym_lines:
        f = export[int(r["ligne"]) - 1].split(";")
        born = read_date(f[c_born])
        group = by_names.get((fold(r["prenom"]), fold(r["nom"])), [])
        right = [acc for acc in group if born is not None and acc["born"] == born]
        if len(right) == 1 and str(right[0]["line"]) != r["ligne_ENT"]:
            should += 1
            named += f"seul le compte {right[0]['id']} (ligne {right[0]['line']})" in r["raison"]

    title = a.titre or os.path.basename(a.rapport)
    print(f"{title}\n")
    print("| kind | altered rows | right first | wrong first | none |")
    print("|---|---:|---:|---:|---:|")
    total = [0, 0, 0]
    pct = lambda n, d: f"{n} ({100 * n / d:.1f} %)" if d else "0"
    for k, label in KINDS:
        right, wrong, none = table[k]
        n = right + wrong + none
        total = [total[0] + right, total[1] + wrong, total[2] + none]
        print(f"| {label} | {n} | {pct(right, n)} | {pct(wrong, n)} | {pct(none, n)} |")
    n = sum(total)
    print(f"| **all** | {n} | {pct(total[0], n)} | {pct(total[1], n)} | {pct(total[2], n)} |")
    print(f"\nFirst proposals sharing their names with another proposal the birth date does not tell apart: "
          f"{shared}, {unwarned} of them without the words that the names cannot decide.")
    print(f"Homonym lines where one other account alone has the row's birth date: {should}, {named} of them naming it.")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    i = sub.add_parser("injecter")
    i.add_argument("dossier")
    i.add_argument("sortie")
    i.add_argument("--nombre", type=int, default=480)
    i.add_argument("--graine", type=int, default=1)
    n = sub.add_parser("noter")
    n.add_argument("sortie")
    n.add_argument("rapport")
    n.add_argument("--titre", default="")
    a = ap.parse_args()
    inject(a) if a.cmd == "injecter" else score(a)


if __name__ == "__main__":
    main()
