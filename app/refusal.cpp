#include "app/refusal.h"

#include <algorithm>

#include "load/tables.h"
#include "merge/mergedfile.h"
#include "os/os.h"
#include "text/codepage.h"

namespace jumelor {

std::vector<TReadFile> FieldNameFiles(const std::string& folder) {
  std::vector<TReadFile> files;
  for (const TInputDef* input : {&EntInput, &StudentInput, &TeacherInput})
    files.push_back({folder + std::string(input->FieldFileName), "le fichier de noms de champs"});
  return files;
}

std::optional<std::string> OverwriteRefusal(const std::string& path, std::string_view writer,
                                            const std::vector<TReadFile>& read, const CodePage& cp,
                                            std::string_view option) {
  for (const TReadFile& file : read) {
    if (!os::SameFile(path, file.Path)) continue;
    const std::string shown = FileNameForMessage(path, cp), other = FileNameForMessage(file.Path, cp);
    std::string s = option.empty() ? std::string() : std::string(option) + " ";
    s += "« " + shown + " »";
    // The same name twice says nothing more: the file is named once.
    s += shown == other ? " est aussi " + file.Named : " désigne le même fichier que " + file.Named + " « " + other + " »";
    s += " : " + std::string(writer) + " l'écraserait. Choisissez un autre nom";
    if (!option.empty()) s += " pour " + std::string(option);
    return s + ".";
  }
  return std::nullopt;
}

std::optional<std::string> ReplaceQuestion(const std::string& path, const CodePage& cp) {
  if (!os::Exists(path)) return std::nullopt;
  const auto ask = [&] {
    return "« " + FileNameForMessage(path, cp) + " » existe déjà et n'est pas un fichier de fusion de Jumelor. Le remplacer ?";
  };
  os::InputFile file;
  // What cannot be read (a folder, a file another program holds) is not asked about: the save says why
  // it cannot write there.
  if (file.Open(path) || file.Size() <= 0) return std::nullopt;
  // The longer first line and its line break are enough to tell.
  std::size_t longest = 0;
  for (const bool students : {true, false}) longest = std::max(longest, MergedHeader(students).size());
  std::string start(longest + 2, '\0');
  std::size_t got = 0;
  if (file.ReadAt(0, start.data(), start.size(), got)) return std::nullopt;
  start.resize(got);
  const std::string_view line = std::string_view(start).substr(0, start.find_first_of("\r\n"));
  for (const bool students : {true, false})
    if (line == MergedHeader(students) && line.size() < start.size()) return std::nullopt;
  return ask();
}

}  // namespace jumelor
