// The window's platform on the command line: each dialog confirms the path given for it as an option,
// message boxes become lines on standard error, and closing the window is recorded.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "app/platform.h"

namespace jumelor {

class Console;

class CliPlatform : public IPlatform {
public:
  CliPlatform(Console& console, std::string exeName) : console_(console), exeName_(std::move(exeName)) {}

  // The dialog named `dialog` ("OpenDialog2", "SaveDialog1"...) confirms `path`. A dialog given no
  // answer is cancelled.
  void Answer(std::string dialog, std::string path) { answers_[std::move(dialog)] = std::move(path); }

  bool Execute(TFileDialog& dialog) override;
  void MessageBox(std::string_view text, std::string_view caption, int flags) override;
  void CloseMainWindow() override { closed_ = true; }
  std::string ExeName() override { return exeName_; }

  bool Closed() const { return closed_; }
  // How many messages were shown so far.
  int Messages() const { return messages_; }

private:
  Console& console_;
  std::string exeName_;
  std::map<std::string, std::string> answers_;
  bool closed_ = false;
  int messages_ = 0;
};

}  // namespace jumelor
