// Files on POSIX: shared reads, crash-safe replacement, identity.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "os/os.h"
#include "os/posix/posix.h"
#include "os/readtoend.h"

namespace jumelor::os {

namespace {

class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and answers the error of close (0 when fine).
  int Close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

private:
  int fd_;
};

// Makes a blocking descriptor of one opened without waiting.
bool Blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

constexpr std::size_t kWriteCall = 1 << 20;

// Writes every piece `next` hands over to `fd`; answers 0, or the errno of the failure. A piece that
// cannot be made (no memory left) fails like a write.
int WriteAll(int fd, const std::function<std::string_view()>& next) {
  try {
    for (std::string_view piece = next(); !piece.empty(); piece = next()) {
      std::size_t done = 0;
      while (done < piece.size()) {
        // A megabyte a call: one call for a whole 100 MB piece runs ten times slower on ext4 (the page
        // cache takes a long write in large folios and throttles it), measured 0.28 s against 0.03 s.
        const ssize_t n = ::write(fd, piece.data() + done, std::min(piece.size() - done, kWriteCall));
        if (n < 0) {
          if (errno == EINTR) continue;
          return errno;
        }
        done += static_cast<std::size_t>(n);
      }
    }
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return 0;
}

// Temporary files are named ".NAME.XXXXXX" beside the file NAME they will replace.
constexpr std::size_t kTempSuffix = 6;

bool IsTempNameOf(std::string_view entry, std::string_view base) {
  if (entry.size() != base.size() + 2 + kTempSuffix || entry[0] != '.' || entry.substr(1, base.size()) != base ||
      entry[1 + base.size()] != '.')
    return false;
  for (char ch : entry.substr(base.size() + 2)) {
    const bool alnum = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// A run writing a temporary file holds a lock on it until the file is renamed; a run that ended while
// writing (killed, power cut) left its file unlocked. Removes those leftovers of `base` in `folder`.
void RemoveLeftovers(const std::string& folder, const std::string& base) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempNameOf(entry->d_name, base)) continue;
    const std::string path = folder + entry->d_name;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.Get() < 0) continue;
    struct stat held {}, named {};
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // a running program writes it
    // Remove only the very file locked, and only a plain file.
    if (::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode) || ::lstat(path.c_str(), &named) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino)
      continue;
    ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// The path of a symbolic link's final target, so replacing the file keeps the link; the path itself
// otherwise.
std::string Target(const std::string& path) {
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  return path;
}

}  // namespace

Error ReadWholeFile(const std::string& path, std::string& bytes) {
  // Opened without waiting, so a named pipe that nobody writes to reads as empty instead of hanging;
  // the reads themselves then wait as usual.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return ErrnoError(errno);
  if (!Blocking(fd.Get())) return ErrnoError(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return ErrnoError(errno);
  if (S_ISDIR(st.st_mode)) return ErrnoError(EISDIR);

  const std::size_t expected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  return detail::ReadToEnd(bytes, expected, ErrnoError(ENOMEM), [&](char* to, std::size_t room, std::size_t& got) {
    for (;;) {
      const ssize_t n = ::read(fd.Get(), to, room);
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return Error{};
      }
      if (errno != EINTR) return ErrnoError(errno);
    }
  });
}

Error WriteFileAtomically(const std::string& path, const std::function<std::string_view()>& next) {
  const std::string target = Target(path);

  mode_t mode;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return ErrnoError(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      // A device, a pipe or a socket has no earlier content to protect, and renaming a temporary file
      // over it would replace the device itself (/dev/full, /dev/null): write straight into it, as a
      // shell redirection does. Opened without waiting, so a pipe nobody reads fails instead of hanging.
      Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      if (fd.Get() < 0) return ErrnoError(errno);
      if (!Blocking(fd.Get())) return ErrnoError(errno);
      if (const int failed = WriteAll(fd.Get(), next); failed != 0) return ErrnoError(failed);
      if (const int err = fd.Close(); err != 0) return ErrnoError(err);
      return {};
    }
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = static_cast<mode_t>(0666 & ~mask);
  }

  const std::string folder = FolderOf(target);
  const std::string base = target.substr(folder.size());
  RemoveLeftovers(folder, base);

  Fd fd;
  std::string temp;
  // Another run's clean-up may take a new file for a leftover between its creation and its lock: the
  // file is then gone from the folder, and a fresh one is made.
  for (int attempt = 0;; ++attempt) {
    temp = folder + "." + base + ".XXXXXX";
    const int raw = ::mkostemp(temp.data(), O_CLOEXEC);
    if (raw < 0) return ErrnoError(errno);
    fd.Reset(raw);
    struct stat held {};
    if (::flock(fd.Get(), LOCK_EX) == 0 && ::fstat(fd.Get(), &held) == 0 && held.st_nlink > 0) break;
    if (attempt == 3) {
      ::unlink(temp.c_str());
      return ErrnoError(EAGAIN);
    }
  }

  auto failAndRemove = [&](int err) {
    ::unlink(temp.c_str());
    return ErrnoError(err);
  };
  if (::fchmod(fd.Get(), mode) != 0) return failAndRemove(errno);
  if (const int err = WriteAll(fd.Get(), next); err != 0) return failAndRemove(err);
  if (::fsync(fd.Get()) != 0 && errno != EINVAL) return failAndRemove(errno);
  // Renamed while still locked, so no clean-up ever takes it for a leftover.
  if (::rename(temp.c_str(), target.c_str()) != 0) return failAndRemove(errno);
  // The bytes are on the disk under the target's name: what close says no longer matters.
  fd.Close();
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool hasA = ::stat(a.c_str(), &sa) == 0;
  const bool hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Neither exists yet: the same name in the same folder.
  const std::string fa = FolderOf(a), fb = FolderOf(b);
  if (a.substr(fa.size()) != b.substr(fb.size())) return false;
  return ::stat(fa.empty() ? "." : fa.c_str(), &sa) == 0 && ::stat(fb.empty() ? "." : fb.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Error CreateUniqueFolder(const std::string& parent, const std::string& prefix, std::string& created) {
  std::string name = parent + (parent.empty() || parent.back() == '/' ? "" : "/") + prefix + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return ErrnoError(errno);
  created = name;
  return {};
}

bool FileNamesAreUtf8() { return false; }

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

char PathSeparator() { return '/'; }


}  // namespace jumelor::os
