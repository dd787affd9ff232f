// Files on Windows: a file another program holds, names beyond ASCII and beyond 260 characters, the
// temporary file of a save, leftovers of ended runs, devices, and the system's own words in messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "os/os.h"
#include "support/testsupport.h"
#include "text/fileio.h"

namespace jumelor {
namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& utf8) { return test::PathOf(utf8).wstring(); }

// A handle another program would hold: `share` says what it lets others do meanwhile.
HANDLE HoldOpen(const std::string& path, DWORD access, DWORD share) {
  // The "\\?\" form, so deep paths work here as in the program.
  return CreateFileW((L"\\\\?\\" + Wide(path)).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(test::Utf8Path(e.path().filename()));
  return names;
}

// The merged file open in a spreadsheet, which shares it with nobody: the save fails, says why in
// French, and leaves the file byte for byte, with no temporary file beside it.
TEST(WriteWholeFileAtomically, AFileAnotherProgramHoldsIsLeftWholeAndReported) {
  test::TempDir dir;
  const std::string path = dir.Write("fusion.csv", "la fusion d'hier\r\n");
  const HANDLE held = HoldOpen(path, GENERIC_READ, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string message;
  os::ErrorKind kind = os::ErrorKind::None;
  try {
    WriteWholeFileAtomically(path, "aujourd'hui\r\n");
  } catch (const EFileError& e) {
    message = e.what();
    kind = e.Cause.Kind;
  }
  CloseHandle(held);
  EXPECT_EQ(kind, os::ErrorKind::InUse);
  EXPECT_EQ(message.rfind("Impossible d'écrire le fichier \"" + path +
                              "\" : le fichier est ouvert dans un autre programme (un tableur, par exemple) ; "
                              "fermez-le, puis recommencez",
                          0),
            0u)
      << message;
  EXPECT_EQ(test::ReadBytes(path), "la fusion d'hier\r\n");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"fusion.csv"});
  // Once the program lets go, the save goes through.
  WriteWholeFileAtomically(path, "aujourd'hui\r\n");
  EXPECT_EQ(test::ReadBytes(path), "aujourd'hui\r\n");
}

// An export another program has open, even for writing, still loads.
TEST(ReadWholeFile, AFileAnotherProgramWritesStillReads) {
  test::TempDir dir;
  const std::string path = dir.Write("EXP_ELEVE.txt", "Nom;Prenom\r\n");
  for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    const HANDLE held = HoldOpen(path, GENERIC_READ | GENERIC_WRITE, share);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadWholeFile(path), "Nom;Prenom\r\n");
    CloseHandle(held);
  }
}

// Names are UTF-8 in the program and UTF-16 at the system: accents, spaces, "œ", and folders deeper
// than the old limit of 260 characters.
TEST(Files, NamesBeyondAsciiAndBeyond260Characters) {
  test::TempDir dir;
  std::string deep = test::Utf8Path(dir.Path());
  while (deep.size() < 300) {
    deep += "\\Dossier très profond œ";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Wide(deep)).c_str(), nullptr)) << deep;
  }
  for (const std::string& folder : {test::Utf8Path(dir.Path()), deep}) {
    SCOPED_TRACE(folder.size());
    const std::string path = folder + "\\Élèves de 6e — Œuvre.csv";
    WriteWholeFileAtomically(path, "é\r\n");
    EXPECT_EQ(ReadWholeFile(path), "é\r\n");
    WriteWholeFileAtomically(path, "è\r\n");
    EXPECT_EQ(ReadWholeFile(path), "è\r\n");
    EXPECT_TRUE(os::Exists(path));
    EXPECT_TRUE(os::SameFile(path, folder + "\\élèves DE 6E — œuvre.csv"));
    EXPECT_TRUE(os::SameFile(folder + "\\nouveau é.csv", folder + "/NOUVEAU É.csv"));
    EXPECT_FALSE(os::SameFile(path, folder + "\\Eleves de 6e — Œuvre.csv"));
  }
  // The folder's own clean-up stops at the old limit.
  std::error_code ignored;
  fs::remove_all(fs::path(L"\\\\?\\" + dir.Path().wstring() + L"\\Dossier très profond œ"), ignored);
}

// A name that is not UTF-8 cannot be any file: refused before the system is asked.
TEST(Files, ANameThatIsNotUtf8IsRefused) {
  test::TempDir dir;
  std::string bytes;
  EXPECT_EQ(os::ReadWholeFile(test::Utf8Path(dir.Path()) + "\\\xE9t\xE9.csv", bytes).Kind, os::ErrorKind::BadName);
  EXPECT_EQ(os::WriteFileAtomically(test::Utf8Path(dir.Path()) + "\\\xE9t\xE9.csv", [] { return std::string_view(); })
                .Kind,
            os::ErrorKind::BadName);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

bool KeepsTemporaryAttribute(const test::TempDir& dir) {
  const std::wstring probe = (dir.Path() / "probe").wstring();
  const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  const bool kept = (GetFileAttributesW(probe.c_str()) & FILE_ATTRIBUTE_TEMPORARY) != 0;
  CloseHandle(h);
  DeleteFileW(probe.c_str());
  return kept;
}

// While written, the temporary file is hidden and temporary, named after the file it replaces; the
// file that takes its place is neither.
TEST(WriteWholeFileAtomically, TheTemporaryFileIsHiddenUntilItIsTheFile) {
  test::TempDir dir;
  const std::string path = dir.Write("fusion.csv", "hier\r\n");
  DWORD tempAttributes = 0;
  std::string tempName;
  bool given = false;
  WriteWholeFileAtomically(path, [&]() -> std::string_view {
    if (given) return {};
    given = true;
    for (const std::string& name : Names(dir.Path()))
      if (name != "fusion.csv") tempName = name;
    tempAttributes = GetFileAttributesW((dir.Path() / test::PathOf(tempName)).c_str());
    return "aujourd'hui\r\n";
  });
  EXPECT_EQ(tempName.rfind(".fusion.csv.", 0), 0u) << tempName;
  EXPECT_EQ(tempName.size(), std::string(".fusion.csv.").size() + 6);
  EXPECT_NE(tempAttributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  // Wine does not keep the temporary attribute; Windows does.
  if (KeepsTemporaryAttribute(dir)) EXPECT_NE(tempAttributes & FILE_ATTRIBUTE_TEMPORARY, 0u);
  const DWORD final = GetFileAttributesW(Wide(path).c_str());
  EXPECT_EQ(final & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY), 0u);
  EXPECT_EQ(test::ReadBytes(path), "aujourd'hui\r\n");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"fusion.csv"});
}

// A run that ended while saving left its temporary file; the next save of the same file removes it,
// but never the temporary file of a run still writing, which keeps it open without letting others
// delete it. Files that only look like leftovers stay.
TEST(WriteWholeFileAtomically, RemovesLeftoversOfEndedRunsOnly) {
  test::TempDir dir;
  const std::string path = dir.Write("fusion.csv", "hier\r\n");
  dir.Write(".fusion.csv.A1b2C3", "une fusion interrompue");
  dir.Write(".fusion.csv.Zz9Yy8", "une autre");
  const std::string live = dir.Write(".fusion.csv.Live01", "en cours");
  const std::set<std::string> others = {".autre.csv.A1b2C3", ".fusion.csv.bak", ".fusion.csv.A1b2C", "fusion.csv.A1b2C3"};
  for (const std::string& name : others) dir.Write(name, "à garder");
  const HANDLE writing = HoldOpen(live, GENERIC_WRITE | DELETE, FILE_SHARE_READ);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);

  WriteWholeFileAtomically(path, "aujourd'hui\r\n");
  std::set<std::string> expected = others;
  expected.insert({"fusion.csv", ".fusion.csv.Live01"});
  EXPECT_EQ(Names(dir.Path()), expected);
  EXPECT_EQ(test::ReadBytes(path), "aujourd'hui\r\n");

  // The run ends without finishing: its file goes with the next save.
  CloseHandle(writing);
  WriteWholeFileAtomically(path, "demain\r\n");
  expected.erase(".fusion.csv.Live01");
  EXPECT_EQ(Names(dir.Path()), expected);
}

// A device has no content to keep: written in place, never replaced.
TEST(WriteWholeFileAtomically, TheNullDeviceIsWrittenInPlace) {
  EXPECT_NO_THROW(WriteWholeFileAtomically("NUL", "rien\r\n"));
  EXPECT_NO_THROW(WriteWholeFileAtomically("nul", "rien\r\n"));
}

// Failures add the system's own words, in the user's language, after the French reason.
TEST(ReadWholeFile, FailuresCarryTheSystemsOwnWords) {
  test::TempDir dir;
  const std::string path = dir.File("absent.csv");
  try {
    ReadWholeFile(path);
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Cause.Code, static_cast<long>(ERROR_FILE_NOT_FOUND));
    ASSERT_FALSE(e.Cause.SystemText.empty());
    EXPECT_EQ(e.Cause.SystemText.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(std::string(e.what()),
              "Impossible d'ouvrir le fichier \"" + path + "\" : fichier ou dossier introuvable (" + e.Cause.SystemText +
                  ").");
  }
}

}  // namespace
}  // namespace jumelor
