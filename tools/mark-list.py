#!/usr/bin/env python3
"""Marks "oui" in the last column (accepter) of a review list, as a person does in a spreadsheet.

    mark-list.py LISTE SORTIE (--lignes L:COMPTE[,L:COMPTE...] | --premieres)

--lignes marks the lines of those export lines (ligne) that name that ENT account (compte_ENT);
--premieres marks the first proposal (a line with a code, of an account no other row holds) of every
row without an account ("sans compte ENT"), of every row matched with an account of another birth date,
and of every row whose homonyms are proposed instead of the account the merge took.
The list is read and written as UTF-8, its bytes otherwise unchanged.
"""
import argparse
import sys

PROPOSALS = ("sans compte ENT", "compte ENT d'une autre date de naissance")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("liste")
    ap.add_argument("sortie")
    which = ap.add_mutually_exclusive_group(required=True)
    which.add_argument("--lignes")
    which.add_argument("--premieres", action="store_true")
    a = ap.parse_args()
    with open(a.liste, encoding="utf-8", newline="") as f:
        lines = f.read().split("\r\n")
    header = lines[0].split(";")
    col = {name: i for i, name in enumerate(header)}
    if header[-1] != "accepter":
        sys.exit(f"{a.liste} : la dernière colonne n'est pas accepter")
    wanted = set()
    if a.lignes:
        for item in a.lignes.split(","):
            line, account = item.split(":", 1)
            wanted.add((line, account))
    seen = set()
    out = [lines[0]]
    for text in lines[1:]:
        f = text.split(";")
        if len(f) != len(header):
            out.append(text)
            continue
        key = (f[col["ligne"]], f[col["compte_ENT"]])
        motif = f[col["motif"]]
        mark = False
        if a.lignes:
            mark = key in wanted
        elif f[col["code"]] not in ("", "AUCUN") and f[col["ligne_ENT"]] and "déjà pris" not in f[col["raison"]]:
            # The first proposal of each row and motif; lines without a code only inform.
            if motif in PROPOSALS + ("plusieurs comptes ENT",):
                mark = (key[0], motif) not in seen
                seen.add((key[0], motif))
        out.append(text + "oui" if mark and not f[-1] else text)
    with open(a.sortie, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(out))


if __name__ == "__main__":
    main()
