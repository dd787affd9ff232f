// Standard error as the command line's message channel: one line per message, in the terminal's
// encoding, and on a terminal the progress of a run that takes more than about a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "os/os.h"

namespace jumelor {

class CodePage;

class Console {
public:
  // `system` is the system code page, in which texts are shown where the console takes bytes of it;
  // `progress` allows the progress line (a terminal).
  Console(const CodePage& system, bool progress);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes `utf8` as one line on standard error (line breaks inside it become blanks).
  void Line(std::string_view utf8);
  // Names the phase now running; shown, with the time spent, once the run has lasted a second.
  void Phase(std::string_view utf8);
  // Stops showing progress and clears the progress line.
  void EndProgress();

  // Writes `utf8` to `stream` as its reader expects it: characters on a console that takes them,
  // otherwise bytes in the encoding it reads. Answers the failure, if any.
  os::Error Write(os::Stream stream, std::string_view utf8) const;

private:
  void Tick();
  void ClearProgressLocked();
  void WriteLocked(std::string_view utf8);

  const CodePage& cp_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string phase_;
  bool progressShown_ = false;
  std::size_t shownWidth_ = 0;  // bytes of the progress line shown, to blank it where escapes do not work
  bool stopping_ = false;
  std::chrono::steady_clock::time_point start_;
  std::thread ticker_;
};


}  // namespace jumelor
