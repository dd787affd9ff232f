// Whole-file reading and writing: exact bytes, and failures that name the file and lose nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <string>

#include "support/testsupport.h"
#include "text/fileio.h"

namespace jumelor {
namespace {

std::size_t FilesIn(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ReadWholeFile, GivesEveryByte) {
  test::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 256);
  EXPECT_TRUE(test::BytesEqual(bytes, ReadWholeFile(dir.Write("big.bin", bytes))));
  EXPECT_EQ("", ReadWholeFile(dir.Write("empty.txt", "")));
}

TEST(ReadWholeFile, FailuresAreFrenchSentencesNamingTheFile) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "dossier");
  struct Case {
    const char* name;
    std::string path;
    os::ErrorKind kind;
    std::string message;
  } cases[] = {
      {"missing_file", dir.File("absent.csv"), os::ErrorKind::NotFound,
       "Impossible d'ouvrir le fichier \"" + dir.File("absent.csv") + "\" : fichier ou dossier introuvable."},
      {"missing_folder", dir.File("nulle/part.csv"), os::ErrorKind::NotFound,
       "Impossible d'ouvrir le fichier \"" + dir.File("nulle/part.csv") + "\" : fichier ou dossier introuvable."},
      {"a_folder", dir.File("dossier"), os::ErrorKind::IsADirectory,
       "Impossible d'ouvrir le fichier \"" + dir.File("dossier") + "\" : c'est un dossier, pas un fichier."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadWholeFile(c.path);
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_EQ(c.path, e.Path);
      EXPECT_EQ(c.kind, e.Cause.Kind);
      EXPECT_EQ(c.message, e.what());
    }
  }
}

TEST(ReadWholeFile, AnUnreadableFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  test::TempDir dir;
  std::string path = dir.Write("secret.csv", "x");
  ASSERT_EQ(0, chmod(path.c_str(), 0));
  try {
    ReadWholeFile(path);
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_EQ("Impossible d'ouvrir le fichier \"" + path + "\" : accès refusé.", std::string(e.what()));
  }
}

TEST(WriteWholeFileAtomically, WritesExactlyTheBytes) {
  test::TempDir dir;
  std::string path = dir.File("out.csv");
  WriteWholeFileAtomically(path, std::string("a\0\xFF\r\n", 5));
  EXPECT_TRUE(test::BytesEqual(std::string("a\0\xFF\r\n", 5), test::ReadBytes(path)));
  WriteWholeFileAtomically(path, "");
  EXPECT_EQ("", test::ReadBytes(path));
  EXPECT_EQ(1u, FilesIn(dir.Path()));
}

TEST(WriteWholeFileAtomically, ANewFileFollowsTheUmask) {
  test::TempDir dir;
  mode_t old = umask(027);
  std::string path = dir.File("new.csv");
  WriteWholeFileAtomically(path, "x");
  umask(old);
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST(WriteWholeFileAtomically, WritesThroughASymbolicLink) {
  test::TempDir dir;
  std::string real = dir.Write("real.csv", "old");
  std::string link = dir.File("link.csv");
  std::filesystem::create_symlink(real, link);
  WriteWholeFileAtomically(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ("new", test::ReadBytes(real));
}

TEST(WriteWholeFileAtomically, FailuresNameTheFile) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "dossier");
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  } cases[] = {
      {"missing_folder", dir.File("nulle/part.csv"),
       "Impossible d'écrire le fichier \"" + dir.File("nulle/part.csv") + "\" : fichier ou dossier introuvable."},
      {"a_folder", dir.File("dossier"),
       "Impossible d'écrire le fichier \"" + dir.File("dossier") + "\" : c'est un dossier, pas un fichier."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      WriteWholeFileAtomically(c.path, "x");
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_EQ(c.path, e.Path);
      EXPECT_EQ(c.message, e.what());
    }
  }
}

// A write that fails half-way (here: the file size limit) leaves the previous file as it was and no
// temporary file behind.
TEST(WriteWholeFileAtomically, AFailedWriteLeavesThePreviousFileIntact) {
  test::TempDir dir;
  std::string path = dir.Write("fusion.csv", "previous content\r\n");
  struct rlimit old {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct rlimit small = old;
  small.rlim_cur = 1000;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  std::string error;
  try {
    WriteWholeFileAtomically(path, std::string(5000, 'n'));
  } catch (const EFileError& e) {
    error = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ("Impossible d'écrire le fichier \"" + path + "\" : fichier trop gros.", error);
  EXPECT_EQ("previous content\r\n", test::ReadBytes(path));
  EXPECT_EQ(1u, FilesIn(dir.Path()));
}

// Pieces are written in order; a piece that cannot be made (no memory left) fails like a failed write.
TEST(WriteWholeFileAtomically, WritesThePiecesItIsHandedOrNothing) {
  test::TempDir dir;
  const std::string path = dir.Write("fusion.csv", "previous content\r\n");
  const std::string pieces[] = {"un;", std::string(100000, 'x'), ";trois\r\n"};
  std::size_t next = 0;
  WriteWholeFileAtomically(path, [&]() -> std::string_view { return next < 3 ? std::string_view(pieces[next++]) : ""; });
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], test::ReadBytes(path));

  next = 0;
  std::string error;
  try {
    WriteWholeFileAtomically(path, [&]() -> std::string_view {
      if (next == 2) throw std::bad_alloc();
      return pieces[next++];
    });
  } catch (const EFileError& e) {
    error = e.what();
  }
  EXPECT_EQ(0u, error.find("Impossible d'écrire le fichier \"" + path + "\""));
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], test::ReadBytes(path));
  EXPECT_EQ(1u, FilesIn(dir.Path()));
}

TEST(WriteWholeFileAtomically, AReadOnlyFolderIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  test::TempDir dir;
  std::string path = dir.Write("fusion.csv", "previous");
  ASSERT_EQ(0, chmod(dir.Path().c_str(), 0500));
  EXPECT_THROW(WriteWholeFileAtomically(path, "new"), EFileError);
  chmod(dir.Path().c_str(), 0700);
  EXPECT_EQ("previous", test::ReadBytes(path));
}

}  // namespace
}  // namespace jumelor
