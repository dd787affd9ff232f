#include "app/fieldnames.h"

#include <utility>

#include "os/os.h"
#include "text/fields.h"

namespace jumelor {

std::string ProgramFolder(std::string_view exePath, std::string_view separators) {
  const std::size_t cut = exePath.find_last_of(separators);
  if (cut == std::string_view::npos) return {};
  return std::string(exePath.substr(0, cut + 1));
}

std::string ProgramFolder(std::string_view exePath) { return os::FolderOf(std::string(exePath)); }

void ReadFieldNameFile(TStringList& list, const std::string& folder, std::string_view fileName) {
  // Read aside first: a file that fails leaves the list as it was.
  TStringList names;
  names.LoadFromFile(folder + std::string(fileName));
  FoldTrimEntries(names);
  list = std::move(names);
}

}  // namespace jumelor
