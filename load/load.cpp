#include "load/load.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "text/charencstreams.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/fileio.h"

namespace jumelor {

const TInputSpec EntInput{8, 8, " non trouvé dans le fichier des identifiants.", "noms_champs_ent.txt"};
const TInputSpec StudentInput{13, 19, " non trouvé dans le fichier pronote.", "noms_champs_pronote.txt"};
const TInputSpec TeacherInput{2, 3, " non trouvé dans le fichier pronote prof.", "noms_champs_pronote_profs.txt"};

namespace {

constexpr char Delimiter = ';';

TLoadResult Failure(TLoadStatus status, int field = 0, std::size_t line = 0, std::size_t fieldsOnLine = 0) {
  TLoadResult r;
  r.Status = status;
  r.Field = field;
  r.Line = line;
  r.FieldsOnLine = fieldsOnLine;
  return r;
}

}  // namespace

TLoadResult LoadInput(TInputState& state, const CodePage& cp) {
  const int n = state.Spec.N;
  const int m = state.Spec.M;

  // Everything is built aside and swapped in at the end, so a failed load leaves the input as it was
  // (only the loaded flag drops) and the lists never differ in length.
  TextBlock block;
  try {
    if (state.FileName.empty()) throw EFileError(state.FileName, 0, "Nom de fichier vide.");
    block = std::make_shared<const std::string>(LoadTextInCodePage(state.FileName, cp));
  } catch (const EFileError&) {
    state.Loaded = false;
    return Failure(TLoadStatus::Unreadable);
  }

  TStringList lines;
  lines.SetText(block);
  if (lines.Empty()) {
    state.Loaded = false;
    return Failure(TLoadStatus::NoLine);
  }

  std::vector<std::string_view> fields;
  SplitFields(fields, lines[0], Delimiter);
  std::vector<std::string> header;
  header.reserve(fields.size());
  for (std::string_view f : fields) header.push_back(Fold(Trim(f)));

  // Each configured name takes the first header entry, from the left, that equals it and that no
  // earlier name has taken; its index is that entry's own position, so names listed out of header
  // order still get their own column.
  TColumnIndex index(n);
  std::vector<bool> taken(header.size(), false);
  for (int k = 1; k <= n; ++k) {
    const auto nameAt = static_cast<std::size_t>(k - 1);
    if (nameAt >= state.FieldNames.Count()) {
      state.Loaded = false;
      return Failure(TLoadStatus::FieldNamesTooShort, k);
    }
    const std::string name = Fold(state.FieldNames[nameAt]);
    std::size_t p = 0;
    while (p < header.size() && (taken[p] || !cp.SameText(header[p], name))) ++p;
    if (p == header.size()) return Failure(TLoadStatus::MissingColumn, k);
    taken[p] = true;
    index[k] = static_cast<std::int32_t>(p);
  }

  const std::size_t rows = lines.Count() - 1;
  TColumnTable columns(m);
  for (int k = 1; k <= m; ++k) columns[k].Reserve(rows);

  for (std::size_t i = 1; i < lines.Count(); ++i) {
    SplitFields(fields, lines[i], Delimiter);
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
  auto shown = [&](std::string_view data) { return cp.IsUtf8() ? cp.FromUtf8(data) : cp.ToUtf8(data); };
  const std::string file = shown(state.FileName);
  auto configuredName = [&](int k) { return shown(state.FieldNames[static_cast<std::size_t>(k - 1)]); };
  const std::string fieldFile(state.Spec.FieldFileName);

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
    case TLoadStatus::FieldNamesTooShort: {
      const std::size_t held = state.FieldNames.Count();
      const std::string holds =
          held == 0 ? "ne donne aucun nom de champ"
                    : "ne donne que " + std::to_string(held) + (held > 1 ? " noms de champs" : " nom de champ");
      return "Le fichier " + fieldFile + " " + holds + " (un par ligne) ; il en faut " +
             std::to_string(state.Spec.N) + " pour charger " + file + ". Complétez-le. L'application va se terminer.";
    }
    case TLoadStatus::MissingColumn:
      return "Champ " + configuredName(result.Field) + std::string(state.Spec.NotFoundText) +
             " Si ce champ a changé de nom, modifiez le fichier " + fieldFile +
             " en conséquence. L'application va se terminer.";
  }
  return {};
}

}  // namespace jumelor
