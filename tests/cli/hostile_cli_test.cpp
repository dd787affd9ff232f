// Hostile inputs and outputs through the real jumelor-cli. Every case starts where the user already
// has merged files from the samples; a hostile run must end with status 1 and a French message on
// standard error naming the file (or with a correct merge), and must leave the earlier merged files
// byte for byte, with no temporary file beside them. A run that does not end within a minute fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/hostile_cli.h"

namespace jumelor::test::hostile {
namespace {

// Each hostile file as the ENT file of a student merge, as the student export, as the teacher export.
TEST_F(HostileCli, HostileFilesGetTheirMessageAndLoseNothing) {
  for (const FileCase& c : HostileFiles()) {
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
      SCOPED_TRACE(std::string(c.name) + " as " + InputName(i));
      const std::string path = logs.Write(std::string("hostile_") + c.name, c.bytes(i));
      const bool students = i != Input::Teachers;
      const std::string out = students ? studentOut : teacherOut;
      const std::vector<std::string> before = FilesIn(dir.Path());
      const CliRun r = RunCli(Args(students, i == Input::Ent ? path : dir.File(SampleInput(Input::Ent)),
                                i == Input::Ent ? dir.File(SampleInput(Input::Students)) : path, out));
      switch (c.outcome) {
        case Outcome::Loaded: {
          EXPECT_EQ(r.Code, 0) << r.Err;
          // The merged file: its header and one line per row of the export.
          const std::size_t rows = i == Input::Ent ? studentRows : c.rows;
          EXPECT_EQ(CountLines(ReadBytes(out)), rows + 1);
          EXPECT_EQ(FilesIn(dir.Path()), before);
          // Back to the file the user had, for the next case.
          WriteBytes(out, students ? studentOutBytes : teacherOutBytes);
          break;
        }
        case Outcome::Refused:
          ExpectRefused(r, WithPath(c.inMessage, path), before);
          break;
        case Outcome::EndsProgram:
          ExpectRefused(r, c.inMessage, before);
          break;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// An empty file name is a usage error: status 2 and its message, nothing written.
TEST_F(HostileCli, EmptyFileNameIsRefused) {
  for (bool asEnt : {true, false}) {
    SCOPED_TRACE(asEnt ? "as ENT" : "as students");
    const std::vector<std::string> before = FilesIn(dir.Path());
    const CliRun r = RunCli(Args(true, asEnt ? "" : dir.File(SampleInput(Input::Ent)),
                                 asEnt ? dir.File(SampleInput(Input::Students)) : "", studentOut));
    EXPECT_EQ(r.Code, 2) << r.Err;
    EXPECT_NE(r.Err.find("attend un nom de fichier"), std::string::npos) << r.Err;
    ExpectOutputsIntact(before);
  }
}

// Input paths that cannot be read, or read from a pipe.
TEST_F(HostileCli, UnreadableInputsAreReported) {
  WriteBytes(logs.File("a_file"), "x");
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> inMessage;
  } cases[] = {
      {"missing", logs.File("absent.csv"), {"Impossible de charger " + logs.File("absent.csv")}},
      {"folder", Utf8Path(logs.Path()), {"Impossible de charger " + Utf8Path(logs.Path())}},
      {"under_a_regular_file", logs.File("a_file") + "/x.csv", {"Impossible de charger " + logs.File("a_file") + "/x.csv"}},
  };
  for (const Case& c : cases) {
    for (bool asEnt : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (asEnt ? " as ENT" : " as students"));
      const std::vector<std::string> before = FilesIn(dir.Path());
      const CliRun r = RunCli(Args(true, asEnt ? c.path : dir.File(SampleInput(Input::Ent)),
                                asEnt ? dir.File(SampleInput(Input::Students)) : c.path, studentOut));
      ExpectRefused(r, c.inMessage, before);
    }
  }
}
// Outputs that cannot be written.
TEST_F(HostileCli, UnwritableOutputsAreReportedAndLoseNothing) {
  struct Case {
    const char* name;
    std::string target;
    const char* reason;
  } cases[] = {
      {"under_a_regular_file", studentOut + "/x.csv", "n'est pas un dossier"},
      {"missing_folder", dir.File("absent") + "/x.csv", "introuvable"},
      {"folder_itself", Utf8Path(dir.Path()), "dossier"},
  };
  for (const Case& c : cases) {
    for (bool report : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (report ? " as the review list" : " as the merged file"));
      const std::vector<std::string> before = FilesIn(dir.Path());
      std::vector<std::string> args = Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)),
                                           report ? studentOut : c.target);
      if (report) {
        args.push_back("--rapport");
        args.push_back(c.target);
      }
      const CliRun r = RunCli(args);
      ExpectRefused(r, {c.target, c.reason}, before);
    }
  }
}
}  // namespace
}  // namespace jumelor::test::hostile
