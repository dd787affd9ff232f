// The loose folding of names: each step on a table of names under a UTF-8 and a Windows-1252 code
// page, word breaks, what only UTF-8 can hold, and the same folding whichever of the two holds a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"
#include "text/codepage.h"
#include "merge/loosefold.h"

namespace jumelor::test {
namespace {

class LooseFold : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }
};

TEST_P(LooseFold, EachLevelTakesItsStepAndThoseBefore) {
  struct Case {
    const char* in;  // UTF-8, every character in Windows-1252 too
    TLoose level;
    const char* out;
  } cases[] = {
      {"Dupont", TLoose::Case, "dupont"},
      {"HÉLÈNE", TLoose::Case, "hélène"},
      {"ŒUVRE Ÿ", TLoose::Case, "œuvre ÿ"},
      {"Jean-Baptiste", TLoose::Case, "jean-baptiste"},
      {"HÉLÈNE", TLoose::Accents, "helene"},
      {"Aïssatou FRANÇOIS", TLoose::Accents, "aissatou francois"},
      {"Ÿ Ñ Å", TLoose::Accents, "y n a"},
      // No decomposition, so no accent to remove: a letter of its own.
      {"Øyvind Œ Æ ß Ð", TLoose::Accents, "øyvind œ æ ß ð"},
      {"N'DIAYE", TLoose::Accents, "n'diaye"},
      {"Jean-Baptiste", TLoose::Separators, "jeanbaptiste"},
      {"DE LA FONTAINE", TLoose::Separators, "delafontaine"},
      {"N'DIAYE N’DIAYE N‘DIAYE N´DIAYE N`DIAYE", TLoose::Separators, "ndiayendiayendiayendiayendiaye"},
      {"Jean\u00A0Luc Jean\u2013Luc Jean\u2014Luc Jean\u00ADLuc Jean\tLuc", TLoose::Separators,
       "jeanlucjeanlucjeanlucjeanlucjeanluc"},
      {"Lecœur", TLoose::Separators, "lecœur"},
      {"LECŒUR", TLoose::Ligatures, "lecoeur"},
      {"Lætitia STRAUß", TLoose::Ligatures, "laetitiastrauss"},
      {"Cœur-de-Lion", TLoose::Ligatures, "coeurdelion"},
      {"J.-P. O'Brien (2)", TLoose::Ligatures, "j.p.obrien(2)"},
      {"", TLoose::Ligatures, ""},
  };
  const TLooseFold fold(Cp());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_TRUE(BytesEqual(Cp().FromUtf8(c.out), fold(Cp().FromUtf8(c.in), c.level)));
  }
}

TEST_P(LooseFold, WordsEndWhereSeparatorsWereDropped) {
  struct Case {
    const char* in;
    std::vector<std::uint32_t> words;
  } cases[] = {
      {"MARTIN", {}},
      {"DE LA FONTAINE", {2, 4}},
      {"DE  LA -FONTAINE", {2, 4}},  // a run of separators is one break
      {" -Jean- ", {}},              // none at either end
      {"N'DIAYE", {1}},
      {"ÉLÉA-ÆLIS", {4}},  // offsets in the folded text, after the ligature's two letters
  };
  const TLooseFold fold(Cp());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out = "x";  // offsets count from what the call appends
    std::vector<std::uint32_t> words;
    fold.Append(out, Cp().FromUtf8(c.in), TLoose::Ligatures, &words);
    EXPECT_EQ(words, c.words);
    words.clear();
    fold.Append(out, Cp().FromUtf8(c.in), TLoose::Accents, &words);
    EXPECT_TRUE(words.empty());  // separators are kept below their level
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, LooseFold, ::testing::ValuesIn(kCodePages), CpName);

// Two characters Windows-1252 holds fold alike under one code page exactly when they do under the
// other, into as many letters: the list a school gets does not depend on the code page its names were
// read in. (Not byte for byte: "µ" folds to the Greek "μ", which only UTF-8 holds.)
TEST(LooseFoldCodePages, Windows1252AndUtf8FoldCharactersAlike) {
  const TLooseFold utf8(Utf8Cp()), cp1252(Cp1252());
  for (TLoose level : {TLoose::Case, TLoose::Accents, TLoose::Separators, TLoose::Ligatures}) {
    std::vector<std::string> inCp1252, inUtf8;
    for (int b = 0x20; b < 0x100; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const std::string text = Cp1252().ToUtf8(byte);
      if (Cp1252().FromUtf8(text) != byte) continue;  // a byte the code page leaves undefined
      inCp1252.push_back(cp1252(byte, level));
      inUtf8.push_back(utf8(text, level));
      SCOPED_TRACE(text + " at level " + std::to_string(static_cast<int>(level)));
      std::size_t letters = 0;
      for (char c : inUtf8.back()) letters += utf8.StartsChar(c) ? 1u : 0u;
      EXPECT_EQ(inCp1252.back().size(), letters);
    }
    for (std::size_t a = 0; a < inUtf8.size(); ++a)
      for (std::size_t b = a + 1; b < inUtf8.size(); ++b)
        EXPECT_EQ(inCp1252[a] == inCp1252[b], inUtf8[a] == inUtf8[b]) << inUtf8[a] << " " << inUtf8[b];
  }
}

TEST(LooseFoldUtf8, WhatOnlyUtf8Holds) {
  struct Case {
    const char* name;
    std::string in;
    TLoose level;
    std::string out;
  } cases[] = {
      {"decomposed_accent", "He\u0301le\u0300ne", TLoose::Accents, "helene"},
      {"decomposed_accent_kept_below", "He\u0301", TLoose::Case, "he\u0301"},
      {"two_marks", "\u01D5", TLoose::Accents, "u"},  // Ǖ
      {"cyrillic", "\u0419\u043E\u0441\u0438\u0444", TLoose::Accents, "\u0438\u043E\u0441\u0438\u0444"},
      {"greek", "\u0386\u03BD\u03BD\u03B1", TLoose::Accents, "\u03B1\u03BD\u03BD\u03B1"},
      {"hangul_whole", "\uAC00", TLoose::Accents, "\uAC00"},
      {"capital_sharp_s", "\u1E9E", TLoose::Ligatures, "ss"},
      {"turkish_dotted_i", "\u0130", TLoose::Accents, "i"},
      {"narrow_no_break_space", "Jean\u202FLuc", TLoose::Separators, "jeanluc"},
      {"invalid_bytes_kept", "A\xFF\xC3", TLoose::Ligatures, "a\xFF\xC3"},
  };
  const TLooseFold fold(Utf8Cp());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(BytesEqual(c.out, fold(c.in, c.level)));
  }
}

TEST(LooseFoldCp1252, UndefinedByteStaysItself) {
  const TLooseFold fold(Cp1252());
  EXPECT_TRUE(BytesEqual("ab\x81", fold("AB\x81")));
}

}  // namespace
}  // namespace jumelor::test
