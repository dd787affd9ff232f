// Standard error as the command line's message channel: one line per message, in the terminal's
// encoding, and on a terminal the progress of a run that takes more than about a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace jumelor {

class CodePage;

class Console {
public:
  // `console` is the code page texts are shown in; `progress` allows the progress line (a terminal).
  Console(const CodePage& console, bool progress);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes `utf8` as one line on standard error (line breaks inside it become blanks).
  void Line(std::string_view utf8);
  // Names the phase now running; shown, with the time spent, once the run has lasted a second.
  void Phase(std::string_view utf8);
  // Stops showing progress and clears the progress line.
  void EndProgress();

  // `utf8` in the console's encoding.
  std::string Shown(std::string_view utf8) const;

private:
  void Tick();
  void ClearProgressLocked();

  const CodePage& cp_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string phase_;
  bool progressShown_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point start_;
  std::thread ticker_;
};

// True when the file descriptor is a terminal.
bool IsTerminal(int fd);

}  // namespace jumelor
