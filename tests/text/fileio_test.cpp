// Whole-file reading and writing: exact bytes, and failures that name the file and lose nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>

#include "support/testsupport.h"
#include "text/fileio.h"

namespace jumelor {
namespace {

// Counts what lies directly in the folder, subfolders included but not their content; a count of 1
// after a save shows that no temporary file stayed behind.
std::size_t FilesIn(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ReadWholeFile, GivesEveryByte) {
  test::TempDir dir;
  std::string bytes;
  // 7 and 256 share no factor, so any 256 bytes in a row hold every byte value once, including
  // NUL, CR and LF. A read that stops at a NUL or translates line ends would differ.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 256);
  EXPECT_TRUE(test::BytesEqual(bytes, ReadWholeFile(dir.Write("big.bin", bytes))));
  EXPECT_EQ("", ReadWholeFile(dir.Write("empty.txt", "")));
}

TEST(ReadWholeFile, FailuresAreFrenchSentencesNamingTheFile) {
  test::TempDir dir;
  // Gives the a_folder case a path that exists but cannot be read as a file.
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
      // Does not return from the test as FAIL would, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_EQ(c.path, e.Path);
      EXPECT_EQ(c.kind, e.Cause.Kind);
      EXPECT_TRUE(test::SameSentence(c.message, e.what()));
    }
  }
}

TEST(WriteWholeFileAtomically, WritesExactlyTheBytes) {
  test::TempDir dir;
  std::string path = dir.File("out.csv");
  // The explicit length 5 keeps the bytes after the NUL, which a conversion from a plain literal
  // would drop.
  WriteWholeFileAtomically(path, std::string("a\0\xFF\r\n", 5));
  EXPECT_TRUE(test::BytesEqual(std::string("a\0\xFF\r\n", 5), test::ReadBytes(path)));
  // Saving nothing over five bytes must leave an empty file, not the old content.
  WriteWholeFileAtomically(path, "");
  EXPECT_EQ("", test::ReadBytes(path));
  EXPECT_EQ(1u, FilesIn(dir.Path()));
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
      // The error carries the path as the caller gave it, not the name of a temporary file.
      EXPECT_EQ(c.path, e.Path);
      EXPECT_TRUE(test::SameSentence(c.message, e.what()));
    }
  }
}

// Pieces are written in order; a piece that cannot be made (no memory left) fails like a failed write.
TEST(WriteWholeFileAtomically, WritesThePiecesItIsHandedOrNothing) {
  test::TempDir dir;
  const std::string path = dir.Write("fusion.csv", "previous content\r\n");
  const std::string pieces[] = {"un;", std::string(100000, 'x'), ";trois\r\n"};
  std::size_t next = 0;
  // An empty piece ends the save, so the fourth call returns "" once next reaches 3. The views
  // point into pieces, which outlives the call.
  WriteWholeFileAtomically(path, [&]() -> std::string_view { return next < 3 ? std::string_view(pieces[next++]) : ""; });
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], test::ReadBytes(path));

  next = 0;
  std::string error;
  try {
    WriteWholeFileAtomically(path, [&]() -> std::string_view {
      // Thrown on the third call, after "un;" and the 100000 bytes have been handed over, so the
      // save fails with most of its content already supplied.
      if (next == 2) throw std::bad_alloc();
      return pieces[next++];
    });
  } catch (const EFileError& e) {
    error = e.what();
  }
  // Only the start of the message is checked; the reason that follows is left open.
  EXPECT_EQ(0u, error.find("Impossible d'écrire le fichier \"" + path + "\""));
  // Still the first save's full content: a file written in place would lack the ";trois" ending.
  EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], test::ReadBytes(path));
  EXPECT_EQ(1u, FilesIn(dir.Path()));
}

}  // namespace
}  // namespace jumelor
