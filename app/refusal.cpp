#include "app/refusal.h"

#include "load/tables.h"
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

}  // namespace jumelor
