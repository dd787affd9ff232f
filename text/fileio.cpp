#include "text/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "text/bigbuffer.h"
#include <new>

namespace jumelor {

namespace {

// The cause of a failure, as the end of a French sentence.
std::string Reason(int err) {
  switch (err) {
    case ENOENT: return "fichier ou dossier introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case EACCES:
    case EPERM: return "accès refusé";
    case EISDIR: return "c'est un dossier, pas un fichier";
    case ENOSPC: return "plus de place sur le disque";
    case EDQUOT: return "quota de disque dépassé";
    case EROFS: return "le support est en lecture seule";
    case EIO: return "erreur d'entrée-sortie sur le disque";
    case ENAMETOOLONG: return "nom trop long";
    case ENOMEM: return "mémoire insuffisante";
    case EFBIG: return "fichier trop gros";
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case ETXTBSY:
    case EBUSY: return "fichier en cours d'utilisation";
    case ENXIO: return "aucun programme ne lit à l'autre bout de ce tube";
    default: return "erreur système " + std::to_string(err);
  }
}

[[noreturn]] void Fail(const std::string& path, int err, const char* what) {
  throw EFileError(path, err, std::string(what) + " le fichier \"" + path + "\" : " + Reason(err) + ".");
}

class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  // Closes now and answers the error of close (0 when fine).
  int Close() {
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

private:
  int fd_;
};

}  // namespace

EFileError::EFileError(std::string path, int err, const std::string& message)
    : std::runtime_error(message), Path(std::move(path)), Errno(err) {}

std::string ReadWholeFile(const std::string& path) {
  // Opened without waiting, so a named pipe that nobody writes to reads as empty instead of hanging;
  // the reads themselves then wait as usual.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) Fail(path, errno, "Impossible d'ouvrir");
  int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) Fail(path, errno, "Impossible de lire");
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) Fail(path, errno, "Impossible de lire");
  if (S_ISDIR(st.st_mode)) Fail(path, EISDIR, "Impossible d'ouvrir");

  std::string bytes;
  std::size_t expected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  try {
    // One byte more than the size, so a file that did not grow is read to its end in one go.
    bytes = BigString(expected + 1);
  } catch (const std::bad_alloc&) {
    Fail(path, ENOMEM, "Impossible de lire");
  }
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      // A file that grows while read, or a device without end, must not escape as bad_alloc.
      try {
        bytes.resize(bytes.size() * 2 + 4096);
      } catch (const std::bad_alloc&) {
        Fail(path, ENOMEM, "Impossible de lire");
      } catch (const std::length_error&) {
        Fail(path, ENOMEM, "Impossible de lire");
      }
    }
    ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path, errno, "Impossible de lire");
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

void WriteWholeFileAtomically(const std::string& path, std::string_view bytes) {
  bool given = false;
  WriteWholeFileAtomically(path, [&]() -> std::string_view {
    if (given) return {};
    given = true;
    return bytes;
  });
}

namespace {

// Writes every piece `next` hands over to `fd`; answers 0, or the system's cause of the failure. A
// piece that cannot be made (no memory left) fails like a write.
int WriteAll(int fd, const std::function<std::string_view()>& next) {
  try {
    for (std::string_view piece = next(); !piece.empty(); piece = next()) {
      std::size_t done = 0;
      while (done < piece.size()) {
        ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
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

}  // namespace

void WriteWholeFileAtomically(const std::string& path, const std::function<std::string_view()>& next) {
  // Write through a symbolic link to the file it names, so the link stays.
  std::string target = path;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }

  mode_t mode;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(path, EISDIR, "Impossible d'écrire");
    if (!S_ISREG(st.st_mode)) {
      // A device, a pipe or a socket has no earlier content to protect, and renaming a temporary file
      // over it would replace the device itself (/dev/full, /dev/null): write straight into it, as a
      // shell redirection does. Opened without waiting, so a pipe nobody reads fails instead of hanging.
      Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      if (fd.Get() < 0) Fail(path, errno, "Impossible d'écrire");
      int flags = ::fcntl(fd.Get(), F_GETFL);
      if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) Fail(path, errno, "Impossible d'écrire");
      if (int failed = WriteAll(fd.Get(), next); failed != 0) Fail(path, failed, "Impossible d'écrire");
      if (int err = fd.Close(); err != 0) Fail(path, err, "Impossible d'écrire");
      return;
    }
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = static_cast<mode_t>(0666 & ~mask);
  }

  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = folder + "." + base + ".XXXXXX";
  int raw = ::mkostemp(temp.data(), O_CLOEXEC);
  if (raw < 0) Fail(path, errno, "Impossible d'écrire");
  Fd fd(raw);

  auto failAndRemove = [&](int err) {
    ::unlink(temp.c_str());
    Fail(path, err, "Impossible d'écrire");
  };
  if (::fchmod(fd.Get(), mode) != 0) failAndRemove(errno);
  if (int err = WriteAll(fd.Get(), next); err != 0) failAndRemove(err);
  if (::fsync(fd.Get()) != 0 && errno != EINVAL) failAndRemove(errno);
  if (int err = fd.Close(); err != 0) failAndRemove(err);
  if (::rename(temp.c_str(), target.c_str()) != 0) failAndRemove(errno);
}

}  // namespace jumelor
