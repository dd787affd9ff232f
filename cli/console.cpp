/*
 * Prints messages and a self-rewriting progress line on standard error, shared between the calling
 * code and, when progress is allowed, a ticker thread. mutex_ guards the phase name, the stop flag
 * and what is on screen, so Line can wipe the progress line and print its message without the
 * ticker cutting in. EndProgress stops and joins the ticker, and the destructor calls it too.
 * Write takes no lock.
 */
#include "cli/console.h"

#include <cstdio>

#include "text/codepage.h"

namespace jumelor {

namespace {

// Before this, a run is short enough to say nothing but its summary.
constexpr auto QuietFor = std::chrono::milliseconds(1000);
constexpr auto Refresh = std::chrono::milliseconds(200);

}  // namespace

Console::Console(const CodePage& system, bool progress) : cp_(system), start_(std::chrono::steady_clock::now()) {
  if (progress) ticker_ = std::thread([this] { Tick(); });
}

Console::~Console() { EndProgress(); }

os::Error Console::Write(os::Stream stream, std::string_view utf8) const {
  switch (os::MessageEncodingOf(stream)) {
    case os::MessageEncoding::Characters: return os::WriteText(stream, utf8);
    case os::MessageEncoding::Utf8: return os::WriteBytes(stream, utf8);
    case os::MessageEncoding::SystemCodePage: break;
  }
  return os::WriteBytes(stream, cp_.IsUtf8() ? std::string(utf8) : cp_.FromUtf8(utf8));
}

void Console::WriteLocked(std::string_view utf8) { Write(os::Stream::Err, utf8); }

void Console::Line(std::string_view utf8) {
  std::string line(utf8);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  std::lock_guard lock(mutex_);
  ClearProgressLocked();
  WriteLocked(line);
}

void Console::Phase(std::string_view utf8) {
  std::lock_guard lock(mutex_);
  phase_ = utf8;
}

void Console::EndProgress() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ClearProgressLocked();
  }
  // Notified and joined with the mutex released: Tick needs it to wake up and see stopping_, so
  // joining under the lock would deadlock.
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

void Console::ClearProgressLocked() {
  if (!progressShown_) return;
  WriteLocked(os::ConsoleErasesLine(os::Stream::Err) ? "\r\x1b[K" : "\r" + std::string(shownWidth_, ' ') + "\r");
  progressShown_ = false;
}

void Console::Tick() {
  std::unique_lock lock(mutex_);
  // True means the run ended within the quiet time, so nothing is ever drawn.
  if (wake_.wait_until(lock, start_ + QuietFor, [this] { return stopping_; })) return;
  while (!stopping_) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char elapsed[32];
    // The decimal is cut, not rounded: 12.38 s gives " (12,3 s)".
    std::snprintf(elapsed, sizeof elapsed, " (%d,%d s)", static_cast<int>(seconds),
                  static_cast<int>(seconds * 10) % 10);
    ClearProgressLocked();
    const std::string text = phase_ + elapsed;
    WriteLocked("\r" + text);
    shownWidth_ = text.size();
    progressShown_ = true;
    wake_.wait_for(lock, Refresh, [this] { return stopping_; });
  }
}

}  // namespace jumelor
