#include "load/load.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "text/charencstreams.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/fileio.h"
#include "text/phases.h"

namespace jumelor {

const TInputSpec EntInput{8, 8, " non trouvé dans le fichier des identifiants.", "noms_champs_ent.txt"};
const TInputSpec StudentInput{13, 19, " non trouvé dans le fichier pronote.", "noms_champs_pronote.txt"};
const TInputSpec TeacherInput{2, 3, " non trouvé dans le fichier pronote prof.", "noms_champs_pronote_profs.txt"};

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

TLoadResult Failure(TLoadStatus status, int field = 0, std::size_t line = 0, std::size_t fieldsOnLine = 0) {
  TLoadResult r;
  r.Status = status;
  r.Field = field;
  r.Line = line;
  r.FieldsOnLine = fieldsOnLine;
  return r;
}

}  // namespace

TLoadResult LoadInput(TInputState& state, const CodePage& cp, const TLoadLimits& limits) {
  const int n = state.Def.N;
  const int m = state.Def.M;

  // Everything is built aside and swapped in at the end, so a failed load leaves the input as it was
  // (only the loaded flag drops) and the lists never differ in length.
  TextBlock block;
  try {
    if (state.FileName.empty()) throw EFileError(state.FileName, os::Error{os::ErrorKind::NotFound, 0, {}}, "Nom de fichier vide.");
    block = std::make_shared<const std::string>(LoadTextInCodePage(state.FileName, cp));
  } catch (const EFileError&) {
    state.Loaded = false;
    return Failure(TLoadStatus::Unreadable);
  }

  // Checked before the lines are cut: cutting alone would already cost 8 bytes a line.
  if (block->size() >= limits.FloorBytes) {
    const std::size_t count = CountLines(*block);
    const std::size_t need = block->size() + count * sizeof(TEntry) * static_cast<std::size_t>(n + 1);
    if (need > limits.TimesTheFile * block->size()) {
      state.Loaded = false;
      TLoadResult r = Failure(TLoadStatus::TooManyLines);
      r.Lines = count;
      r.Bytes = block->size();
      r.Need = need;
      r.Times = limits.TimesTheFile;
      return r;
    }
  }

  TStringList lines;
  lines.SetText(block);
  phases::Mark("lignes");
  if (lines.Empty()) {
    state.Loaded = false;
    return Failure(TLoadStatus::NoLine);
  }

  // Each configured name takes the first header entry, from the left, that equals it and that no
  // earlier name has taken; its index is that entry's own position, so names listed out of header
  // order still get their own column. One pass over the header hands each entry to the first name
  // still waiting for an entry of its text, which gives the same columns as looking the names up one
  // after the other, without holding the entries: a header may hold millions of them.
  const std::size_t listed = std::min(state.FieldNames.Count(), static_cast<std::size_t>(n));
  std::vector<std::string> keys;
  keys.reserve(listed);
  // Folding a..z changes no case-insensitive key, so the header's entries need no folding of their own.
  for (std::size_t k = 0; k < listed; ++k) keys.push_back(cp.LookupKey(Fold(state.FieldNames[k])));
  TColumnIndex index(n);
  std::vector<bool> found(listed, false);
  std::size_t waiting = listed;
  const std::string_view header = lines[0];
  std::size_t from = 0;
  for (std::int32_t p = 0; waiting > 0; ++p) {
    const std::size_t at = header.find(Delimiter, from);
    const std::string key = cp.LookupKey(Trim(header.substr(from, at == std::string_view::npos ? at : at - from)));
    for (std::size_t k = 0; k < listed; ++k) {
      if (!found[k] && keys[k] == key) {
        found[k] = true;
        index[static_cast<int>(k) + 1] = p;
        --waiting;
        break;
      }
    }
    // Positions past the largest column index cannot be recorded: such entries are never found.
    if (at == std::string_view::npos || p == std::numeric_limits<std::int32_t>::max()) break;
    from = at + 1;
  }
  for (int k = 1; k <= n; ++k) {
    if (static_cast<std::size_t>(k - 1) >= listed) {
      state.Loaded = false;
      return Failure(TLoadStatus::FieldNamesTooShort, k);
    }
    if (!found[static_cast<std::size_t>(k - 1)]) return Failure(TLoadStatus::MissingColumn, k);
  }

  // Only the fields up to the last one used are cut out of each line, so a line of millions of fields
  // costs nothing beyond its text. A line that ends before them holds exactly the fields cut.
  std::size_t used = 0;
  for (int k = 1; k <= n; ++k) used = std::max(used, static_cast<std::size_t>(index[k]) + 1);
  std::vector<std::string_view> fields;
  fields.reserve(used);

  const std::size_t rows = lines.Count() - 1;
  TColumnTable columns(m);
  for (int k = 1; k <= m; ++k) columns[k].Reserve(rows);

  for (std::size_t i = 1; i < lines.Count(); ++i) {
    SplitFirstFields(fields, lines[i], used);
    for (int k = 1; k <= n; ++k) {
      const auto at = static_cast<std::size_t>(index[k]);
      if (at < fields.size()) {
        columns[k].AddShared(Trim(fields[at]), block);
      } else if (k == n) {
        // The last configured field is optional: a line that stops before it counts it empty.
        columns[k].AddShared(std::string_view{}, block);
      } else {
        state.Loaded = false;
        return Failure(TLoadStatus::ShortLine, k, i + 1, fields.size());
      }
    }
    for (int k = n + 1; k <= m; ++k) columns[k].AddShared(std::string_view{}, block);
  }

  phases::Mark("champs");
  state.Lines = std::move(lines);
  state.ColumnIndex = index;
  state.Columns = std::move(columns);
  state.Loaded = true;
  return {};
}

std::string LoadMessage(const TLoadResult& result, const TInputState& state, const CodePage& cp) {
  // Data text (file names, configured names) is in the code page; messages are UTF-8. Under a UTF-8
  // code page the data may still be malformed (a field-name file is taken byte for byte): its bad
  // sequences become "?" so the message itself is always well-formed.
  auto shown = [&](std::string_view data) { return cp.ForMessage(data); };
  const std::string file = shown(state.FileName);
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
    case TLoadStatus::MissingColumn:
      return "Champ " + configuredName(result.Field) + std::string(state.Def.NotFoundText) +
             " Si ce champ a changé de nom, modifiez le fichier " + fieldFile +
             " en conséquence. L'application va se terminer.";
  }
  return {};
}

}  // namespace jumelor
