// Standard streams on POSIX: bytes in the locale's encoding, terminals that understand escapes.
#include <unistd.h>

#include <cerrno>

#include "os/posix/posix.h"

namespace jumelor::os {

namespace {
int Fd(Stream s) { return s == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }
}  // namespace

bool IsTerminal(Stream s) { return ::isatty(Fd(s)) == 1; }

// Terminals and pipes alike read the locale's encoding.
MessageEncoding MessageEncodingOf(Stream) { return MessageEncoding::SystemCodePage; }

Error WriteText(Stream s, std::string_view utf8) { return WriteBytes(s, utf8); }

Error WriteBytes(Stream s, std::string_view bytes) {
  const int fd = Fd(s);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

bool ConsoleErasesLine(Stream s) { return IsTerminal(s); }

}  // namespace jumelor::os
