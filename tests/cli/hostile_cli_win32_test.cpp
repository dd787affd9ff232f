// Hostile cases through jumelor-cli.exe that only Windows meets: the merged file open in a
// spreadsheet, an export another program writes, names beyond ASCII given in UTF-16.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/hostile_cli.h"
#include "os/os.h"

namespace jumelor::test::hostile {
namespace {

HANDLE HoldOpen(const std::string& path, DWORD access, DWORD share) {
  return CreateFileW(PathOf(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The merged file of yesterday is open in a spreadsheet: the run fails with a message saying so, and
// the file stays byte for byte. The review list alike.
TEST_F(HostileCli, AnOutputOpenInASpreadsheetIsLeftWholeAndReported) {
  for (bool report : {false, true}) {
    SCOPED_TRACE(report ? "as the review list" : "as the merged file");
    const std::vector<std::string> before = FilesIn(dir.Path());
    const HANDLE held = HoldOpen(studentOut, GENERIC_READ, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<std::string> args = Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)),
                                         report ? dir.File("autre.csv") : studentOut);
    if (report) args.insert(args.end(), {"--rapport", studentOut});
    const CliRun r = RunCli(args);
    CloseHandle(held);
    std::vector<std::string> after = before;
    if (report) {
      // The merge itself was written before the list failed.
      after.push_back("autre.csv");
      std::sort(after.begin(), after.end());
    }
    EXPECT_EQ(r.Code, 1) << r.Err;
    EXPECT_NE(r.Err.find("Impossible d'écrire le fichier \"" + studentOut + "\" : le fichier est ouvert dans un autre programme"),
              std::string::npos)
        << r.Err;
    EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(studentOut)));
    EXPECT_EQ(FilesIn(dir.Path()), after) << "a temporary file was left behind";
    if (report) fs::remove(PathOf(dir.File("autre.csv")));
  }
}

// An export another program still has open for writing loads all the same.
TEST_F(HostileCli, AnInputAnotherProgramWritesStillLoads) {
  const HANDLE held = HoldOpen(dir.File(SampleInput(Input::Students)), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string out = dir.File("pendant.csv");
  const CliRun r = RunCli(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), out));
  CloseHandle(held);
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(out)));
}

// Names with accents, spaces and "œ" go through the command line (UTF-16) and the messages (UTF-8 in
// a file or a pipe), in folders beyond the old limit of 260 characters.
TEST_F(HostileCli, NamesBeyondAsciiAndDeepFolders) {
  std::string folder = Utf8Path(dir.Path()) + "\\Année 2026 — Œuvres";
  ASSERT_TRUE(CreateDirectoryW(PathOf(folder).c_str(), nullptr));
  std::string deep = folder;
  while (deep.size() < 300) {
    deep += "\\sous-dossier élèves";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + PathOf(deep).wstring()).c_str(), nullptr)) << deep;
  }
  for (const std::string& where : {folder, deep}) {
    SCOPED_TRACE(where.size());
    const std::string ent = where + "\\Identifiants ENT é.csv";
    const std::string students = where + "\\Élèves œ.txt";
    const std::string out = where + "\\Fusion élèves œ.csv";
    for (const auto& [from, to] : {std::pair{dir.File(SampleInput(Input::Ent)), ent},
                                   std::pair{dir.File(SampleInput(Input::Students)), students}})
      ASSERT_TRUE(CopyFileW((L"\\\\?\\" + PathOf(from).wstring()).c_str(), (L"\\\\?\\" + PathOf(to).wstring()).c_str(),
                            TRUE));
    const CliRun r = RunCli(Args(true, ent, students, out));
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("écrits dans " + out + " :"), std::string::npos) << r.Err;
    std::string bytes;
    EXPECT_FALSE(os::ReadWholeFile(out, bytes));
    EXPECT_TRUE(BytesEqual(studentOutBytes, bytes));
    // A missing input is named as the user wrote it.
    const CliRun missing = RunCli(Args(true, where + "\\Absent é.csv", students, out));
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find("Impossible de charger " + where + "\\Absent é.csv"), std::string::npos) << missing.Err;
  }
  std::error_code ignored;
  fs::remove_all(fs::path(L"\\\\?\\" + PathOf(folder).wstring()), ignored);
}

}  // namespace
}  // namespace jumelor::test::hostile
