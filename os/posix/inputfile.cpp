// Reading a file into memory the caller provides, on POSIX: one descriptor, read at offsets by several
// threads at once (pread).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/os.h"
#include "os/posix/posix.h"

namespace jumelor::os {

namespace {

// Makes a blocking descriptor of one opened without waiting.
bool Blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Error InputFile::Open(const std::string& path) {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  size_ = -1;
  // As ReadWholeFile: opened without waiting, so a named pipe that nobody writes to reads as empty.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrnoError(errno);
  struct stat st {};
  if (!Blocking(fd) || ::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return ErrnoError(err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return ErrnoError(EISDIR);
  }
  size_ = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
  handle_ = fd;
  return {};
}

Error InputFile::ReadAt(std::uint64_t offset, char* into, std::size_t n, std::size_t& got) const {
  got = 0;
  while (got < n) {
    // One call reads at most 2 GiB on Linux; asking for less keeps every count in range.
    const std::size_t ask = std::min<std::size_t>(n - got, std::size_t{1} << 30);
    const ssize_t r = ::pread(static_cast<int>(handle_), into + got, ask, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return {};
}

Error InputFile::Read(char* into, std::size_t n, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t r = ::read(static_cast<int>(handle_), into, std::min<std::size_t>(n, std::size_t{1} << 30));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(errno);
    }
    got = static_cast<std::size_t>(r);
    return {};
  }
}

}  // namespace jumelor::os
