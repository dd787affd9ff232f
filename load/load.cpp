#include "load/load.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "load/columns.h"
#include "text/codepage.h"
#include "text/decode.h"
#include "text/fields.h"
#include "text/fileio.h"
#include "text/phases.h"
#include "text/scan.h"

namespace jumelor {

namespace {

constexpr char Delimiter = ';';

// The fields of `line` from the first, at most `want` of them, into `out` (emptied first).
void SplitFirstFields(std::vector<std::string_view>& out, std::string_view line, std::size_t want) {
  out.clear();
  std::size_t from = 0;
  while (out.size() < want) {
    const std::size_t at = line.find(Delimiter, from);
    if (at == std::string_view::npos) {
      out.push_back(line.substr(from));
      return;
    }
    out.push_back(line.substr(from, at - from));
    from = at + 1;
  }
}

// The sentence that names what the file shows of a missing column's cause; empty when it shows nothing.
std::string HintSentence(const THeaderHint& hint, const std::string& file) {
  constexpr std::string_view SaveAgain = "enregistrez-le de nouveau au format CSV avec le point-virgule comme séparateur";
  switch (hint.Kind) {
    case THintKind::None:
      return {};
    case THintKind::Workbook:
      return "Le fichier " + file + " est un classeur de tableur (xlsx, ods ou xls), pas un fichier texte : ouvrez-le "
             "dans le tableur et enregistrez-le au format CSV avec le point-virgule comme séparateur.";
    case THintKind::Archive:
      return "Le fichier " + file + " est une archive compressée (zip), pas un fichier texte : extrayez-en le fichier "
             "à charger.";
    case THintKind::Pdf:
      return "Le fichier " + file + " est un document PDF, pas un fichier texte : exportez de nouveau les données au "
             "format CSV, avec le point-virgule comme séparateur.";
    case THintKind::Commas:
    case THintKind::Tabs:
      return "Le fichier " + file + " est séparé par des " +
             (hint.Kind == THintKind::Commas ? "virgules" : "tabulations") +
             (hint.Quoted ? ", avec des guillemets autour des textes : " + std::string(SaveAgain) + " et sans guillemets."
                          : " : " + std::string(SaveAgain) + ".");
    case THintKind::Quoted:
      return "Le fichier " + file + " a été enregistré avec des guillemets autour de chaque texte : enregistrez-le de "
             "nouveau au format CSV sans guillemets autour des textes.";
    case THintKind::HeaderBelow:
      return "Dans le fichier " + file + ", la ligne des noms de champs semble être la ligne " +
             std::to_string(hint.Line) + " et non la première : supprimez les lignes qui la précèdent.";
    case THintKind::OtherInput:
      return "Le fichier " + file + " " + std::string(hint.Other->Resembles) + " : il se charge avec le bouton « " +
             std::string(hint.Other->Button) + " » (option " + std::string(hint.Other->Option) + " de jumelor-cli).";
  }
  return {};
}

TLoadResult Failure(TLoadStatus status, int field = 0, std::size_t line = 0, std::size_t fieldsOnLine = 0) {
  TLoadResult r;
  r.Status = status;
  r.Field = field;
  r.Line = line;
  r.FieldsOnLine = fieldsOnLine;
  return r;
}

}  // namespace

namespace {

// --- Cutting the text in pieces --------------------------------------------------------------------

// The first line start at or after `at`, by the rule of whole-text assignment (a CR LF pair is one break).
std::size_t LineStartFrom(std::string_view text, std::size_t at) noexcept {
  if (at == 0 || at >= text.size()) return std::min(at, text.size());
  const char before = text[at - 1];
  if (before == '\n' || (before == '\r' && text[at] != '\n')) return at;
  const std::size_t q = at + scan::Break(text.data() + at, text.size() - at);
  if (q == text.size()) return q;
  return q + (text[q] == '\r' && q + 1 < text.size() && text[q + 1] == '\n' ? 2 : 1);
}

// What whole-text assignment cuts from [from, to) of `text`, `from` being a line start and `to` a line
// start or the end: how many lines, and the length of the longest with its break.
struct TLinesIn {
  std::size_t Lines = 0;
  std::size_t Longest = 0;
};
TLinesIn LinesIn(std::string_view text, std::size_t from, std::size_t to) noexcept {
  TLinesIn in;
  const char* p = text.data();
  std::size_t start = from;
  for (std::size_t i = from; i < to;) {
    i += scan::Break(p + i, to - i);
    if (i == to) break;
    ++in.Lines;
    i += p[i] == '\r' && i + 1 < text.size() && p[i + 1] == '\n' ? 2u : 1u;
    in.Longest = std::max(in.Longest, i - start);
    start = i;
  }
  if (to == text.size() && from < to && p[to - 1] != '\n' && p[to - 1] != '\r') ++in.Lines;
  in.Longest = std::max(in.Longest, to - start);
  return in;
}

// How the configured fields lie in every data line.
struct TLayout {
  std::size_t Used = 0;                  // fields cut from each line: up to the last configured one
  std::vector<int> ListOf;               // for each of those fields, the list it feeds (1-based), or 0
  std::size_t Required = 0;              // fields a line must hold for every required list to be fed
  std::vector<std::int32_t> Position;    // of each list cut, its field (the column index), or -1
  int Fields = 0;                        // N: lists 1..N-1 are required
  std::vector<int> Optional;             // the lists a line may leave empty: N and the extra fields
};

// Where a line stops its load: the first required list it cannot feed.
struct TShort {
  std::size_t Line = 0;  // 0-based line of the text; 0 while none
  int Field = 0;
  std::size_t Fields = 0;
};

// Cuts the lines [firstLine, ...) of one piece [from, to): every line's offset into `lines`, every
// configured field's place into its column (rows count from line 1): its offset from the start of the
// text (Entry: uint32_t) or of its line (uint16_t). Stops at the first line too short.
template <class Entry>
TShort CutPiece(std::string_view text, std::size_t from, std::size_t to, std::size_t firstLine, const TLayout& layout,
                TOffsets& lines, std::vector<TPodArray<Entry>>& columns) {
  constexpr Entry kEmpty = static_cast<Entry>(~Entry{0});  // kNoOffset, kNoDelta
  const char* base = text.data();
  const char* end = base + text.size();
  const char* p = base + from;
  const char* stop = base + to;
  const int n = static_cast<int>(layout.Position.size());
  std::uint32_t* const lineAt = lines.data();
  std::vector<Entry*> listAt(static_cast<std::size_t>(n) + 1, nullptr);
  for (int k = 1; k <= n; ++k) listAt[static_cast<std::size_t>(k)] = columns[static_cast<std::size_t>(k)].data();
  std::vector<Entry*> optional;
  for (const int k : layout.Optional) optional.push_back(listAt[static_cast<std::size_t>(k)]);

  for (std::size_t line = firstLine; p < stop; ++line) {
    lineAt[line] = static_cast<std::uint32_t>(p - base);
    const char* q;
    if (line == 0) {
      q = scan::LineEnd(p);  // the header: its names were read already
    } else {
      const std::size_t row = line - 1;
      const char* const origin = sizeof(Entry) == 2 ? p : base;
      // The optional fields are empty on a line that stops before them.
      for (Entry* const o : optional) o[row] = kEmpty;
      std::size_t field = 0;
      const char* f = p;
      for (;;) {
        q = scan::FieldEnd(f);
        if (const int k = layout.ListOf[field]) {
          // The field as trimmed: from its first byte above 0x20; an empty one is told by its entry
          // alone, so that nothing needs to read its text to find it empty.
          const char* t = f;
          while (t < q && static_cast<unsigned char>(*t) <= 0x20) ++t;
          listAt[static_cast<std::size_t>(k)][row] = t < q ? static_cast<Entry>(t - origin) : kEmpty;
        }
        ++field;
        if (*q != ';') break;
        if (field == layout.Used) {
          q = scan::LineEnd(q + 1);
          break;
        }
        f = q + 1;
      }
      if (field < layout.Required) {
        for (int k = 1; k < layout.Fields; ++k)
          if (static_cast<std::size_t>(layout.Position[static_cast<std::size_t>(k - 1)]) >= field)
            return {line, k, field};
      }
    }
    if (q >= end) break;
    p = q + (*q == '\r' && q + 1 < end && q[1] == '\n' ? 2 : 1);
  }
  return {};
}

// Cuts every piece at once into the lines and the columns; answers the first line too short, if any.
template <class Entry>
TShort CutPieces(const TextBlock& block, const std::vector<std::size_t>& cuts, const std::vector<std::size_t>& firstLine,
                 const TLayout& layout, std::size_t count, int lists, TStringList& lines, TColumnTable& columns) {
  const std::string_view text = *block;
  const std::size_t rows = count - 1;
  const std::size_t pieces = cuts.size() - 1;
  TOffsets lineOffsets;
  lineOffsets.resize_uninitialized(count);
  std::vector<TPodArray<Entry>> entries(static_cast<std::size_t>(lists) + 1);
  for (int k = 1; k <= lists; ++k) entries[static_cast<std::size_t>(k)].resize_uninitialized(rows);
  std::vector<TShort> shorts(pieces);
  InParallel(pieces, [&](std::size_t j) {
    shorts[j] = CutPiece(text, cuts[j], cuts[j + 1], firstLine[j], layout, lineOffsets, entries);
  });
  for (const TShort& s : shorts)
    if (s.Line != 0) return s;
  lines.Adopt(block, TEntryRule::Line, std::move(lineOffsets), count);
  for (int k = 1; k <= lists; ++k) {
    if constexpr (sizeof(Entry) == 2) columns[k].AdoptFieldsOfLines(lines, std::move(entries[static_cast<std::size_t>(k)]), rows);
    else columns[k].Adopt(block, TEntryRule::Field, std::move(entries[static_cast<std::size_t>(k)]), rows);
  }
  return {};
}

}  // namespace

TLoadResult LoadInput(TInputState& state, const CodePage& cp, const TLoadLimits& limits,
                      std::span<const TInputState* const> others) {
  const int n = state.Def.N;
  const int m = state.Def.M;

  // Everything is built aside and swapped in at the end, so a failed load leaves the input as it was
  // (only the loaded flag drops) and the lists never differ in length.
  TextBlock block;
  // The first bytes as stored, kept for the case of a missing column: decoding leaves nothing of the
  // signature of a binary file read as text.
  std::string start;
  try {
    if (state.FileName.empty())
      throw EFileError(state.FileName, os::Error{os::ErrorKind::NotFound, 0, {}}, "Nom de fichier vide.");
    block = LoadTextBlock(state.FileName, cp, limits.Pieces, &start, HintFileStartBytes);
  } catch (const EFileError&) {
    state.Loaded = false;
    return Failure(TLoadStatus::Unreadable);
  }
  const std::string_view text = *block;
  // A text of 4 GiB or more cannot be held in offsets: its entries are words.
  const bool offsets = text.size() < kNoOffset;

  // The text in pieces, each starting a line, cut at once by the cores; first their lines are counted,
  // so that each piece knows the rows it fills.
  const std::size_t parts = limits.Pieces.For(text.size());
  std::vector<std::size_t> cuts{0};
  for (std::size_t j = 1; j < parts; ++j) {
    const std::size_t at = LineStartFrom(text, text.size() / parts * j);
    if (at > cuts.back() && at < text.size()) cuts.push_back(at);
  }
  cuts.push_back(text.size());
  const std::size_t pieces = cuts.size() - 1;
  std::vector<std::size_t> firstLine(pieces + 1, 0);
  std::vector<std::size_t> longest(pieces, 0);
  InParallel(pieces, [&](std::size_t j) {
    const TLinesIn in = LinesIn(text, cuts[j], cuts[j + 1]);
    firstLine[j + 1] = in.Lines;
    longest[j] = in.Longest;
  });
  for (std::size_t j = 0; j < pieces; ++j) firstLine[j + 1] += firstLine[j];
  const std::size_t count = firstLine[pieces];
  // Lines below 64 KiB hold their fields in 2-byte offsets from their start.
  const bool shortLines = *std::max_element(longest.begin(), longest.end()) < kNoDelta;
  phases::Mark("lignes");

  // Checked before the lines are cut: cutting alone would already cost an entry a line.
  if (text.size() >= limits.FloorBytes) {
    const std::size_t line = offsets ? sizeof(std::uint32_t) : sizeof(TEntry);
    const std::size_t field = shortLines && offsets ? sizeof(std::uint16_t) : line;
    const std::size_t need = text.size() + count * (line + field * static_cast<std::size_t>(n));
    if (need > limits.TimesTheFile * text.size()) {
      state.Loaded = false;
      TLoadResult r = Failure(TLoadStatus::TooManyLines);
      r.Lines = count;
      r.Bytes = text.size();
      r.Need = need;
      r.Times = limits.TimesTheFile;
      return r;
    }
  }
  if (count == 0) {
    state.Loaded = false;
    return Failure(TLoadStatus::NoLine);
  }

  // Each configured name takes the first header entry, from the left, that equals it and that no
  // earlier name has taken; its index is that entry's own position, so names listed out of header
  // order still get their own column. One pass over the header hands each entry to the first name
  // still waiting for an entry of its text, which gives the same columns as looking the names up one
  // after the other, without holding the entries: a header may hold millions of them.
  const std::size_t listed = std::min(state.FieldNames.Count(), static_cast<std::size_t>(n));
  const int extra = state.Def.Extra;
  std::vector<std::string> keys;
  std::vector<int> keyList;  // the list each key feeds
  keys.reserve(listed);
  // Folding a..z changes no case-insensitive key, so the header's entries need no folding of their own.
  for (std::size_t k = 0; k < listed; ++k) {
    keys.push_back(cp.LookupKey(Fold(state.FieldNames[k])));
    keyList.push_back(static_cast<int>(k) + 1);
  }
  // The extra fields come after the others, so that they never take a column one of those needs; an
  // empty line names none (a field-name file may end with a blank line).
  if (listed == static_cast<std::size_t>(n))
    for (int x = 1; x <= extra; ++x) {
      const std::size_t at = static_cast<std::size_t>(n + x - 1);
      if (at >= state.FieldNames.Count() || state.FieldNames[at].empty()) continue;
      keys.push_back(cp.LookupKey(Fold(state.FieldNames[at])));
      keyList.push_back(n + x);
    }
  std::vector<std::int32_t> position(static_cast<std::size_t>(n + extra) + 1, -1);  // by list
  std::vector<bool> found(keys.size(), false);
  std::size_t waiting = keys.size();
  const std::string_view header = text.substr(0, static_cast<std::size_t>(scan::LineEnd(text.data()) - text.data()));
  std::size_t from = 0;
  for (std::int32_t p = 0; waiting > 0; ++p) {
    const std::size_t at = header.find(Delimiter, from);
    const std::string key = cp.LookupKey(Trim(header.substr(from, at == std::string_view::npos ? at : at - from)));
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (!found[k] && keys[k] == key) {
        found[k] = true;
        position[static_cast<std::size_t>(keyList[k])] = p;
        --waiting;
        break;
      }
    }
    // Positions past the largest column index cannot be recorded: such entries are never found.
    if (at == std::string_view::npos || p == std::numeric_limits<std::int32_t>::max()) break;
    from = at + 1;
  }
  TColumnIndex index(n);
  for (int k = 1; k <= n; ++k) {
    if (static_cast<std::size_t>(k - 1) >= listed) {
      state.Loaded = false;
      return Failure(TLoadStatus::FieldNamesTooShort, k);
    }
    if (position[static_cast<std::size_t>(k)] < 0) {
      TLoadResult r = Failure(TLoadStatus::MissingColumn, k);
      r.Hint = DiagnoseHeader(start, text, state, others, cp);
      return r;
    }
    index[k] = position[static_cast<std::size_t>(k)];
  }
  // The extra fields are cut only when the header holds one of them.
  bool anyExtra = false;
  for (int k = n + 1; k <= n + extra; ++k) anyExtra = anyExtra || position[static_cast<std::size_t>(k)] >= 0;
  const int cut = anyExtra ? n + extra : n;

  // Only the fields up to the last one used are cut out of each line, so a line of millions of fields
  // costs nothing beyond its text. A line that ends before them holds exactly the fields cut.
  TLayout layout;
  layout.Fields = n;
  for (int k = 1; k <= cut; ++k) {
    const std::int32_t at = position[static_cast<std::size_t>(k)];
    layout.Position.push_back(at);
    if (k >= n) layout.Optional.push_back(k);
    if (at < 0) continue;
    layout.Used = std::max(layout.Used, static_cast<std::size_t>(at) + 1);
    if (k < n) layout.Required = std::max(layout.Required, static_cast<std::size_t>(at) + 1);
  }
  layout.ListOf.assign(layout.Used, 0);
  for (int k = 1; k <= cut; ++k)
    if (const std::int32_t at = position[static_cast<std::size_t>(k)]; at >= 0) layout.ListOf[static_cast<std::size_t>(at)] = k;

  const std::size_t rows = count - 1;
  TStringList lines;
  TColumnTable columns(m);
  if (offsets) {
    const TShort s = shortLines ? CutPieces<std::uint16_t>(block, cuts, firstLine, layout, count, cut, lines, columns)
                                : CutPieces<std::uint32_t>(block, cuts, firstLine, layout, count, cut, lines, columns);
    if (s.Line != 0) {
      state.Loaded = false;
      return Failure(TLoadStatus::ShortLine, s.Field, s.Line + 1, s.Fields);
    }
  } else {
    lines.SetText(block);
    std::vector<std::string_view> fields;
    fields.reserve(layout.Used);
    for (int k = 1; k <= cut; ++k) columns[k].Reserve(rows);
    for (std::size_t i = 1; i < lines.Count(); ++i) {
      SplitFirstFields(fields, lines[i], layout.Used);
      for (int k = 1; k <= cut; ++k) {
        const std::int32_t p = position[static_cast<std::size_t>(k)];
        const auto at = p < 0 ? fields.size() : static_cast<std::size_t>(p);
        if (at < fields.size()) {
          columns[k].AddShared(Trim(fields[at]), block);
        } else if (k >= n) {
          // The last configured field and the extra ones are optional: a line that stops before them
          // counts them empty.
          columns[k].AddShared(std::string_view{}, block);
        } else {
          state.Loaded = false;
          return Failure(TLoadStatus::ShortLine, k, i + 1, fields.size());
        }
      }
    }
  }
  for (int k = cut + 1; k <= m; ++k) columns[k].AddEmpty(rows);

  phases::Mark("champs");
  state.Lines = std::move(lines);
  state.ColumnIndex = index;
  state.Columns = std::move(columns);
  state.Loaded = true;
  return {};
}

std::string LoadMessage(const TLoadResult& result, const TInputState& state, const CodePage& cp) {
  // Data text (configured names) is in the code page, file names as the system gives them; messages are
  // UTF-8. Under a UTF-8 code page the data may still be malformed (a field-name file is taken byte for
  // byte): its bad sequences become "?" so the message itself is always well-formed.
  auto shown = [&](std::string_view data) { return cp.ForMessage(data); };
  const std::string file = FileNameForMessage(state.FileName, cp);
  auto configuredName = [&](int k) { return shown(state.FieldNames[static_cast<std::size_t>(k - 1)]); };
  const std::string fieldFile(state.Def.FieldFileName);

  switch (result.Status) {
    case TLoadStatus::Ok:
      return {};
    case TLoadStatus::Unreadable:
      return "Impossible de charger " + file;
    case TLoadStatus::NoLine:
      return "Impossible de charger " + file +
             " : le fichier ne contient aucune ligne, pas même la ligne des noms de champs.";
    case TLoadStatus::ShortLine: {
      const std::size_t count = result.FieldsOnLine;
      return "Impossible de charger " + file + " : à la ligne " + std::to_string(result.Line) +
             ", le champ " + configuredName(result.Field) + " manque (la ligne compte " +
             std::to_string(count) + (count > 1 ? " champs" : " champ") + ").";
    }
    case TLoadStatus::TooManyLines: {
      const auto megabytes = [](std::size_t bytes) {
        return std::to_string(std::max<std::size_t>(1, (bytes + (1 << 19)) >> 20));
      };
      return "Impossible de charger " + file + " : ce fichier de " + megabytes(result.Bytes) + " Mo compte " +
             std::to_string(result.Lines) + " lignes, bien trop courtes ; le charger demanderait environ " +
             megabytes(result.Need) + " Mo de mémoire, plus de " + std::to_string(result.Times) +
             " fois sa taille.";
    }
    case TLoadStatus::FieldNamesTooShort: {
      const std::size_t held = state.FieldNames.Count();
      const std::string holds =
          held == 0 ? "ne donne aucun nom de champ"
                    : "ne donne que " + std::to_string(held) + (held > 1 ? " noms de champs" : " nom de champ");
      return "Le fichier " + fieldFile + " " + holds + " (un par ligne) ; il en faut " +
             std::to_string(state.Def.N) + " pour charger " + file + ". Complétez-le. L'application va se terminer.";
    }
    case TLoadStatus::MissingColumn: {
      std::string message = "Champ " + configuredName(result.Field) + std::string(state.Def.NotFoundText) +
                            " Si ce champ a changé de nom, modifiez le fichier " + fieldFile +
                            " en conséquence. L'application va se terminer.";
      // On a line of its own in the window's box; the command line shows one line per message.
      if (const std::string hint = HintSentence(result.Hint, file); !hint.empty()) message += "\n" + hint;
      return message;
    }
  }
  return {};
}

}  // namespace jumelor
