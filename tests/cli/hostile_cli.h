// The session every hostile case through jumelor-cli starts from, and what it checks: shared by the
// tests of every system (hostile_cli_test.cpp) and those of one (hostile_cli_*_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_program.h"
#include "hostile/hostile_inputs.h"
#include "support/system.h"
#include "support/testsupport.h"

namespace jumelor::test::hostile {

namespace fs = std::filesystem;

using CliRun = ProgramRun;

// Runs jumelor-cli with `args` under a UTF-8 locale (on Windows, under the system's code page); a run
// that does not end within a minute is stopped and fails.
inline CliRun RunCli(const std::vector<std::string>& args, ProgramOptions o = {}) {
  if (!ProgramLocales().front().empty()) o.Env.push_back("LC_ALL=" + ProgramLocales().front());
  o.TimeoutSeconds = 60;
  return RunProgram(CliProgram(), args, o);
}

inline std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(Utf8Path(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

inline std::size_t CountLines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class HostileCli : public ::testing::Test {
protected:
  HostileCli() {
    for (const char* f : {"noms_champs_ent.txt", "noms_champs_pronote.txt", "noms_champs_pronote_profs.txt"})
      dir.Write(f, Sample(f));
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) dir.Write(SampleInput(i), Sample(SampleInput(i)));
    studentOut = dir.File("fusion_eleves.csv");
    teacherOut = dir.File("fusion_profs.csv");
    // The files the user already has.
    CliRun s = RunCli(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), studentOut));
    EXPECT_EQ(s.Code, 0) << s.Err;
    CliRun t = RunCli(Args(false, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Teachers)), teacherOut));
    EXPECT_EQ(t.Code, 0) << t.Err;
    studentOutBytes = ReadBytes(studentOut);
    teacherOutBytes = ReadBytes(teacherOut);
    studentRows = CountLines(studentOutBytes) - 1;
    teacherRows = CountLines(teacherOutBytes) - 1;
  }

  std::vector<std::string> Args(bool students, const std::string& ent, const std::string& pronote, const std::string& out) const {
    return {students ? "eleves" : "profs", "--ent", ent, students ? "--eleves" : "--profs", pronote, "--sortie", out,
            "--champs", Utf8Path(dir.Path())};
  }

  // Status 1, the message parts on standard error, and the earlier files as they were.
  void ExpectRefused(const CliRun& r, const std::vector<std::string>& inMessage, const std::vector<std::string>& filesBefore) {
    EXPECT_EQ(r.Code, 1) << r.Err;
    for (const std::string& part : inMessage) EXPECT_NE(r.Err.find(part), std::string::npos) << r.Err << "\nlacks: " << part;
    ExpectOutputsIntact(filesBefore);
  }

  void ExpectOutputsIntact(const std::vector<std::string>& filesBefore) {
    EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(studentOut)));
    EXPECT_TRUE(BytesEqual(teacherOutBytes, ReadBytes(teacherOut)));
    EXPECT_EQ(FilesIn(dir.Path()), filesBefore) << "a file was left behind or removed";
  }

  TempDir dir;
  TempDir logs;
  std::string studentOut, teacherOut, studentOutBytes, teacherOutBytes;
  std::size_t studentRows = 0, teacherRows = 0;
};

}  // namespace jumelor::test::hostile
