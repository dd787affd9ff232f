// The table of hostile input files, shared by the tests through TForm1 (tests/hostile/) and through
// jumelor-cli (tests/cli/hostile_cli_test.cpp): what each file holds, and what the user must get.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/testsupport.h"
#include "text/fields.h"
#include "text/stringlist.h"

namespace jumelor::test::hostile {

enum class Input { Ent, Students, Teachers };
inline const char* InputName(Input i) {
  return i == Input::Ent ? "ent" : i == Input::Students ? "students" : "teachers";
}

inline std::string Sample(const std::string& name) {
  return ReadBytes(std::string(JUMELOR_SOURCE_DIR) + "/examples/" + name);
}
inline const char* SampleInput(Input i) {
  return i == Input::Ent ? "ENT-Identifiants-0123456.csv" : i == Input::Students ? "EXP_ELEVE.txt" : "EXP_PROFESSEUR.txt";
}

// The configured names of an input, as the sample field-name file spells them.
inline std::vector<std::string> Names(Input i) {
  const char* file = i == Input::Ent ? "noms_champs_ent.txt" : i == Input::Students ? "noms_champs_pronote.txt"
                                                                                    : "noms_champs_pronote_profs.txt";
  TStringList lines;
  lines.SetText(Sample(file));
  std::vector<std::string> out;
  for (std::size_t k = 0; k < lines.Count(); ++k) out.emplace_back(Trim(lines[k]));
  return out;
}

// A well-formed input: an extra first column, then the configured columns, then `rows` data lines
// whose values are "r<row>c<k>". Lines end with CR LF.
inline std::string Table(Input i, int rows) {
  const std::vector<std::string> names = Names(i);
  std::string text = "Extra";
  for (const std::string& n : names) text += ";" + n;
  text += "\r\n";
  for (int r = 0; r < rows; ++r) {
    text += "x";
    for (std::size_t k = 1; k <= names.size(); ++k) text += ";r" + std::to_string(r) + "c" + std::to_string(k);
    text += "\r\n";
  }
  return text;
}

inline std::string Png() {
  // The start of a real PNG image: signature, IHDR chunk (1x1, 8-bit RGBA), IDAT, IEND, then noise.
  static const unsigned char head[] = {
      0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a,                               // signature
      0x00, 0x00, 0x00, 0x0d, 'I', 'H', 'D', 'R', 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89,                       // IHDR
      0x00, 0x00, 0x00, 0x0b, 'I', 'D', 'A', 'T', 0x78, 0x9c, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00,
      0x05, 0x00, 0x01, 0x7a, 0x5e, 0xab, 0x3f,                                   // IDAT
      0x00, 0x00, 0x00, 0x00, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82,         // IEND
  };
  std::string png(reinterpret_cast<const char*>(head), sizeof head);
  for (int i = 0; i < 200; ++i) png += static_cast<char>((i * 37 + 11) % 256);
  return png;
}

inline std::string Utf16Le(std::string_view ascii) {
  std::string out("\xFF\xFE", 2);
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

inline std::string Utf16Be(std::string_view ascii) {
  std::string out("\xFE\xFF", 2);
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

// Every value a different kind of malformed UTF-8: a lead byte without its continuation, a stray
// continuation, an encoded surrogate, an overlong form, a 5-byte form, a Windows-1252 "é".
inline std::string InvalidEverywhere(Input i, bool mark) {
  const char* bad[] = {"\xC3(", "\x80x", "\xED\xA0\x80", "\xC0\xAF", "\xF8\x88\x80\x80\x80", "\xE9t\xE9"};
  const std::vector<std::string> names = Names(i);
  std::string text = mark ? "\xEF\xBB\xBF" "Extra" : "Extra";
  for (const std::string& n : names) text += ";" + n;
  text += "\r\n";
  for (int r = 0; r < 3; ++r) {
    text += "\xFF";
    for (std::size_t k = 0; k < names.size(); ++k) text += std::string(";") + bad[(k + static_cast<std::size_t>(r)) % 6];
    text += "\r\n";
  }
  return text;
}

// Column of configured field k (1-based) of `count` in the 10,000-column header.
inline std::size_t WideColumn(std::size_t k, std::size_t count) { return 9999 - (count - k) * 700; }

// A header of 10,000 columns, the configured ones spread over it, and data lines as wide whose value
// in column c of row r is r * 10000 + c.
inline std::string TenThousandColumns(Input i) {
  const std::vector<std::string> names = Names(i);
  std::vector<std::string> header(10000);
  for (std::size_t c = 0; c < header.size(); ++c) header[c] = "Colonne " + std::to_string(c);
  for (std::size_t k = 1; k <= names.size(); ++k) header[WideColumn(k, names.size())] = names[k - 1];
  std::string text;
  for (std::size_t c = 0; c < header.size(); ++c) text += (c ? ";" : "") + header[c];
  text += "\n";
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < header.size(); ++c) text += (c ? ";" : "") + std::to_string(r * 10000 + c);
    text += "\n";
  }
  return text;
}

// A valid table with a zero byte after the first 2048 bytes: at the start of row 300's line (the text
// ends there), or right after its first field (the line lacks the configured fields).
inline std::string ZeroAfter2048(Input i, bool inLine) {
  std::string t = Table(i, 400);
  const std::size_t at = inLine ? t.find("x;r300c1;") + 1 : t.find("\r\nx;r300c1") + 2;
  t[at] = '\0';
  return t;
}

enum class Outcome {
  Loaded,      // loads: no message, a consistent table of `rows` rows
  Refused,     // a message naming the file; the input's flag down, its previous table kept
  EndsProgram  // a configured column is missing: its message, then the program ends; nothing changed
};

struct FileCase {
  const char* name;
  std::function<std::string(Input)> bytes;
  Outcome outcome;
  std::size_t rows;                    // for Loaded
  std::vector<std::string> inMessage;  // "{path}" stands for the file's path
};

inline const std::vector<FileCase>& HostileFiles() {
  static const std::vector<std::string> noLine{"Impossible de charger {path}", "aucune ligne"};
  static const std::vector<std::string> missingColumn{"non trouvé", "L'application va se terminer."};
  static const std::vector<FileCase> cases = {
      {"empty_file", [](Input) { return std::string(); }, Outcome::Refused, 0, noLine},
      {"only_utf8_mark", [](Input) { return std::string("\xEF\xBB\xBF"); }, Outcome::Refused, 0, noLine},
      {"only_utf16le_mark", [](Input) { return std::string("\xFF\xFE"); }, Outcome::Refused, 0, noLine},
      {"only_utf16be_mark", [](Input) { return std::string("\xFE\xFF"); }, Outcome::Refused, 0, noLine},
      {"only_utf32le_mark", [](Input) { return std::string("\xFF\xFE\x00\x00", 4); }, Outcome::Refused, 0, noLine},
      {"only_utf32be_mark", [](Input) { return std::string("\x00\x00\xFE\xFF", 4); }, Outcome::Refused, 0, noLine},
      {"only_a_line_break", [](Input) { return std::string("\r\n"); }, Outcome::EndsProgram, 0, missingColumn},
      // Its zero bytes make it read as UTF-16: no configured column in what comes out.
      {"png_image", [](Input) { return Png(); }, Outcome::EndsProgram, 0, missingColumn},
      {"zero_byte_in_the_first_2048",
       [](Input i) {
         std::string t = Table(i, 3);
         t[3] = '\0';
         return t;
       },
       Outcome::EndsProgram, 0, missingColumn},
      {"zero_byte_after_2048_at_a_line_start", [](Input i) { return ZeroAfter2048(i, false); }, Outcome::Loaded, 300, {}},
      {"zero_byte_after_2048_in_a_line", [](Input i) { return ZeroAfter2048(i, true); }, Outcome::Refused, 0,
       {"Impossible de charger {path}", "ligne 302"}},
      {"header_of_10000_columns", [](Input i) { return TenThousandColumns(i); }, Outcome::Loaded, 3, {}},
      {"header_of_10000_columns_without_the_configured_names",
       [](Input) {
         std::string t;
         for (int c = 0; c < 10000; ++c) t += (c ? ";" : "") + std::string("Colonne ") + std::to_string(c);
         return t + "\n";
       },
       Outcome::EndsProgram, 0, missingColumn},
      {"a_line_with_one_field",
       [](Input i) { return Table(i, 2) + "seul\r\n" + Table(i, 2).substr(Table(i, 2).find('\n') + 1); },
       Outcome::Refused, 0, {"Impossible de charger {path}", "ligne 4"}},
      {"an_empty_line_in_the_middle",
       [](Input i) { return Table(i, 2) + "\r\n" + Table(i, 2).substr(Table(i, 2).find('\n') + 1); },
       Outcome::Refused, 0, {"Impossible de charger {path}", "ligne 4"}},
      {"lines_longer_than_the_header",
       [](Input i) {
         const std::string t = Table(i, 3);
         std::string out;
         std::size_t from = 0, n = 0;
         while (from < t.size()) {
           const std::size_t end = t.find("\r\n", from);
           out += t.substr(from, end - from);
           if (n++ > 0) out += std::string(n * 3, ';') + "en trop";
           out += "\r\n";
           from = end + 2;
         }
         return out;
       },
       Outcome::Loaded, 3, {}},
      {"invalid_utf8_everywhere_unmarked", [](Input i) { return InvalidEverywhere(i, false); }, Outcome::Loaded, 3, {}},
      {"invalid_utf8_everywhere_after_a_utf8_mark", [](Input i) { return InvalidEverywhere(i, true); }, Outcome::Loaded,
       3, {}},
      {"utf16le_with_an_odd_byte_count", [](Input i) { return Utf16Le(Table(i, 3)) + "x"; }, Outcome::Loaded, 3, {}},
      {"utf16be_with_an_odd_byte_count", [](Input i) { return Utf16Be(Table(i, 3)) + "x"; }, Outcome::Loaded, 3, {}},
      // Past 64 MiB, lines this short would make tables many times the file's size.
      {"65_mb_of_very_short_lines",
       [](Input i) {
         std::string t = Table(i, 0);
         const std::string line = "1\r\n";
         t.reserve(t.size() + (std::size_t{65} << 20));
         while (t.size() < (std::size_t{65} << 20)) t += line;
         return t;
       },
       Outcome::Refused, 0, {"Impossible de charger {path}", "lignes, bien trop courtes"}},
  };
  return cases;
}

inline std::vector<std::string> WithPath(std::vector<std::string> parts, const std::string& path) {
  for (std::string& p : parts) {
    if (auto at = p.find("{path}"); at != std::string::npos) p.replace(at, 6, path);
  }
  return parts;
}

}  // namespace jumelor::test::hostile
