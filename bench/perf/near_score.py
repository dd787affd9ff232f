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
    ("frappe", "one name: 1 letter off, 5 letters or more"),
    ("transposition", "one name: two adjacent letters swapped"),
    ("frappe_courte", "one name: 1 letter off, fewer than 5 letters"),
    ("deux_noms", "both names 1 letter off"),
    ("deux_lettres", "one name: 2 letters off"),
    ("vide", "one name empty, the other equal"),
    ("remplace", "one name replaced or 3+ letters off, the other equal"),
]
FIRST_NAMES = ["Léa", "Emma", "Chloé", "Inès", "Manon", "Jade", "Louise", "Lucas", "Hugo", "Louis", "Nathan",
               "Gabriel", "Jules", "Arthur", "Camille", "Sarah", "Clara", "Adam", "Paul", "Tom"]
LETTERS = "ABCDEFGHIJLMNOPRSTUVZ"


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
    if kind in ("frappe", "frappe_courte", "transposition", "deux_lettres"):
        # One of the two names, as the kind wants it: long enough, or short.
        options = []
        for which, name in ((0, last), (1, first)):
            n = letters_of(name)
            if kind == "frappe" and n >= 5 or kind == "frappe_courte" and 2 <= n < 5 or \
                    kind == "transposition" and n >= 3 or kind == "deux_lettres" and n >= 5:
                options.append(which)
        if not options:
            return None
        which = rng.choice(options)
        name = (last, first)[which]
        if kind == "transposition":
            name = transpose(name, rng)
        else:
            for _ in range(2 if kind == "deux_lettres" else 1):
                name = slip(name, rng, substitute_only=kind == "deux_lettres")
        if name is None or fold(name) == fold((last, first)[which]):
            return None
        return (name, first) if which == 0 else (last, name)
    if kind == "deux_noms":
        l, f = slip(last, rng), slip(first, rng)
        return None if l is None or f is None else (l, f)
    if kind == "vide":
        return ("", first) if rng.random() < 0.5 else (last, "")
    if kind == "remplace":
        which = rng.randrange(2)
        if rng.random() < 0.5:
            new = rng.choice(SURNAMES) if which == 0 else rng.choice(FIRST_NAMES)
        else:
            new = (last, first)[which]
            for _ in range(3):
                new = slip(new, rng, substitute_only=True)
                if new is None:
                    return None
        if fold(new) == fold((last, first)[which]):
            return None
        return (new, first) if which == 0 else (last, new)
    raise ValueError(kind)


def letters_of(name):
    return sum(1 for c in name if c.isalpha())


def slip(name, rng, substitute_only=False):
    """One letter of a name typed wrong, left out or doubled, in the name's own case; None when there
    is no letter."""
    at = [i for i, c in enumerate(name) if c.isalpha()]
    if not at:
        return None
    i = rng.choice(at)
    what = "sub" if substitute_only else rng.choice(("sub", "del", "ins"))
    if what == "del" and letters_of(name) > 2:
        return name[:i] + name[i + 1:]
    new = rng.choice(LETTERS)
    new = new if name[i].isupper() else new.lower()
    if what == "ins":
        return name[:i] + new + name[i:]
    if new.lower() == name[i].lower():
        new = "Y" if new.upper() != "Y" else "X"
        new = new if name[i].isupper() else new.lower()
    return name[:i] + new + name[i + 1:]


def transpose(name, rng):
    """Two neighbouring letters of a name swapped, where they differ."""
    at = [i for i in range(len(name) - 1) if name[i].isalpha() and name[i + 1].isalpha()
          and name[i].lower() != name[i + 1].lower()]
    if not at:
        return None
    i = rng.choice(at)
    return name[:i] + name[i + 1] + name[i] + name[i + 2:]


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
    other_birth = {}
    for r in rows:
        if r["motif"] == "sans compte ENT":
            proposals.setdefault(int(r["ligne"]), []).append(r)
        elif r["motif"] == "plusieurs comptes ENT" and not r["code"]:
            homonym_lines.append(r)
        elif r["motif"] == "compte ENT d'une autre date de naissance":
            other_birth.setdefault(int(r["ligne"]), []).append(r)
    # Rows without an account that were not altered, and that no account of the ENT file carries with
    # their names loosely folded and their birth date (the generator's own near misses): any proposal
    # for them is wrong.
    ent_all = ent_students(os.path.join(a.sortie, "ENT-Identifiants-0350012.csv"))
    known = {(loose(e["first"]), loose(e["last"]), e["born"]) for e in ent_all}
    with open(os.path.join(a.sortie, "EXP_ELEVE.txt"), "rb") as f:
        export_lines = f.read().decode("cp1252").split("\r\n")
    head = export_lines[0].split(";")
    e_last, e_first, e_born = head.index("Nom"), head.index("Prenom"), head.index("Date de naissance")
    unaltered = []
    for line in proposals:
        if line in truth:
            continue
        f = export_lines[line - 1].split(";")
        key = (loose(f[e_first]), loose(f[e_last]), read_date(f[e_born]))
        if key not in known and (key[1], key[0], key[2]) not in known:
            unaltered.append(line)
    falsely = sum(1 for line in unaltered if proposals[line][0]["code"] != "AUCUN")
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
            # The family the accounts' links point to may tell them apart where nothing else does.
            unwarned += "homonymes" not in head["raison"] and "rattaché à un responsable" not in head.get("certitude", "")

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
    print(f"Rows without any account in the ENT file: {len(unaltered)}, {pct(falsely, len(unaltered))} of them with a "
          f"(wrong) proposal; rows matched with an account of another birth date: {len(other_birth)}.")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    i = sub.add_parser("injecter")
    i.add_argument("dossier")
    i.add_argument("sortie")
    i.add_argument("--nombre", type=int, default=900)
    i.add_argument("--graine", type=int, default=1)
    n = sub.add_parser("noter")
    n.add_argument("sortie")
    n.add_argument("rapport")
    n.add_argument("--titre", default="")
    a = ap.parse_args()
    inject(a) if a.cmd == "injecter" else score(a)


if __name__ == "__main__":
    main()
