#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

#include "text/codepage.h"

namespace jumelor {

namespace {

// Before this, a run is short enough to say nothing but its summary.
constexpr auto QuietFor = std::chrono::milliseconds(1000);
constexpr auto Refresh = std::chrono::milliseconds(200);

}  // namespace

bool IsTerminal(int fd) { return isatty(fd) == 1; }

Console::Console(const CodePage& console, bool progress) : cp_(console), start_(std::chrono::steady_clock::now()) {
  if (progress) ticker_ = std::thread([this] { Tick(); });
}

Console::~Console() { EndProgress(); }

std::string Console::Shown(std::string_view utf8) const {
  return cp_.IsUtf8() ? std::string(utf8) : cp_.FromUtf8(utf8);
}

void Console::Line(std::string_view utf8) {
  std::string line = Shown(utf8);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  std::lock_guard lock(mutex_);
  ClearProgressLocked();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Console::Phase(std::string_view utf8) {
  std::lock_guard lock(mutex_);
  phase_ = Shown(utf8);
}

void Console::EndProgress() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ClearProgressLocked();
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

void Console::ClearProgressLocked() {
  if (!progressShown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  progressShown_ = false;
}

void Console::Tick() {
  std::unique_lock lock(mutex_);
  if (wake_.wait_until(lock, start_ + QuietFor, [this] { return stopping_; })) return;
  while (!stopping_) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, " (%d,%d s)", static_cast<int>(seconds),
                  static_cast<int>(seconds * 10) % 10);
    std::string text = "\r\x1b[K" + phase_ + elapsed;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    progressShown_ = true;
    wake_.wait_for(lock, Refresh, [this] { return stopping_; });
  }
}

}  // namespace jumelor
