#include "cli/cliplatform.h"

#include "cli/console.h"

namespace jumelor {

bool CliPlatform::Execute(TFileDialog& dialog) {
  auto it = answers_.find(dialog.Name);
  if (it == answers_.end()) return false;
  dialog.FileName = it->second;
  return true;
}

void CliPlatform::MessageBox(std::string_view text, std::string_view, int) {
  // The caption only says "Hélas": the text carries the whole message.
  ++messages_;
  console_.Line(text);
}

}  // namespace jumelor
