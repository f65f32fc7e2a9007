#!/usr/bin/python3
"""Oracle data for the text tests, from fontTools.

  font_oracle.py gsub FONT   one JSON line with the "calt" lookup indices, then one JSON line per lookup of
                             the LookupList (only when "calt" names any): its type with Extension resolved
                             and its subtables of the kinds the reader keeps, glyphs as ids.
  font_oracle.py cmap FONT   "codepoint glyph" lines of the font's best Unicode cmap.
"""
import json
import sys

from fontTools.ttLib import TTFont


def main():
    mode, path = sys.argv[1], sys.argv[2]
    font = TTFont(path, lazy=False)
    gid = font.getGlyphID
    if mode == "cmap":
        for cp, name in sorted(font.getBestCmap().items()):
            print(cp, gid(name))
        return

    def coverage(c):
        return [gid(g) for g in c.glyphs]

    def class_def(c):
        return sorted([gid(g), k] for g, k in c.classDefs.items() if k != 0)

    def records(recs):
        return [[r.SequenceIndex, r.LookupListIndex] for r in recs]

    def rule(r, value):
        return [[value(x) for x in r.Backtrack], [value(x) for x in r.Input],
                [value(x) for x in r.LookAhead], records(r.SubstLookupRecord)]

    def rule_sets(sets, rules_of, value):
        return [None if s is None else [rule(r, value) for r in rules_of(s)] for s in sets]

    if "GSUB" not in font:
        print(json.dumps({"calt": []}, separators=(",", ":")))
        return
    table = font["GSUB"].table
    calt = set()
    for record in table.FeatureList.FeatureRecord if table.FeatureList else []:
        if record.FeatureTag == "calt":
            calt.update(record.Feature.LookupListIndex)
    print(json.dumps({"calt": sorted(calt)}, separators=(",", ":")))
    if not calt:
        return
    for index, lookup in enumerate(table.LookupList.Lookup):
        kind = lookup.LookupType
        subtables = list(lookup.SubTable)
        if kind == 7:
            kind = subtables[0].ExtensionLookupType
            subtables = [s.ExtSubTable for s in subtables]
        out = {"i": index, "type": kind, "singles": [], "chain1": [], "chain2": [], "chain3": [], "reverse": []}
        for s in subtables:
            fmt = getattr(s, "Format", None)
            if kind == 1:
                out["singles"].append(sorted([gid(a), gid(b)] for a, b in s.mapping.items()))
            elif kind == 6 and fmt == 1:
                out["chain1"].append({"cov": coverage(s.Coverage),
                                      "sets": rule_sets(s.ChainSubRuleSet, lambda x: x.ChainSubRule, gid)})
            elif kind == 6 and fmt == 2:
                out["chain2"].append({"cov": coverage(s.Coverage),
                                      "bt": class_def(s.BacktrackClassDef),
                                      "in": class_def(s.InputClassDef),
                                      "la": class_def(s.LookAheadClassDef),
                                      "sets": rule_sets(s.ChainSubClassSet, lambda x: x.ChainSubClassRule,
                                                        lambda v: v)})
            elif kind == 6 and fmt == 3:
                out["chain3"].append({"bt": [coverage(c) for c in s.BacktrackCoverage],
                                      "in": [coverage(c) for c in s.InputCoverage],
                                      "la": [coverage(c) for c in s.LookAheadCoverage],
                                      "lookups": records(s.SubstLookupRecord)})
            elif kind == 8:
                out["reverse"].append({"cov": coverage(s.Coverage),
                                       "bt": [coverage(c) for c in s.BacktrackCoverage],
                                       "la": [coverage(c) for c in s.LookAheadCoverage],
                                       "subst": [gid(g) for g in s.Substitute]})
        print(json.dumps(out, separators=(",", ":")))


if __name__ == "__main__":
    main()
