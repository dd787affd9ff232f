// The operations as jumelor-cli calls them: both inputs of a merge loaded at once, the ENT's indexes made
// while the export loads, under a UTF-8 and a Windows-1252 code page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <memory>
#include <vector>

#include "app/session.h"
#include "support/testsupport.h"
#include "text/codepage.h"

namespace jumelor::test {
namespace {

using ::testing::HasSubstr;

const std::string kExamples = std::string(JUMELOR_SOURCE_DIR) + "/examples/";
const std::string kEnt = kExamples + "ENT-Identifiants-0123456.csv";
const std::string kStudents = kExamples + "EXP_ELEVE.txt";
const std::string kTeachers = kExamples + "EXP_PROFESSEUR.txt";

class SessionLoads : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }

  // A session with the samples' field-name files read.
  std::unique_ptr<TSession> Fresh() const {
    auto session = std::make_unique<TSession>(Cp());
    EXPECT_TRUE(session->ReadFieldNames(kExamples).Ok());
    return session;
  }

  // The samples' merged file for this code page.
  std::string Expected(bool students) const {
    const std::string folder = &Cp() == &Cp1252() ? "attendu/cp1252/" : "attendu/";
    return ReadBytes(kExamples + folder +
                     (students ? "fusion_eleves_parents_pronote.csv" : "fusion_profs_pronote.csv"));
  }
};

void ExpectSameInput(const TInputState& got, const TInputState& want) {
  EXPECT_EQ(got.FileName, want.FileName);
  EXPECT_EQ(got.Loaded, want.Loaded);
  EXPECT_EQ(got.Lines, want.Lines);
  EXPECT_EQ(got.ColumnIndex, want.ColumnIndex);
  EXPECT_TRUE(got.Columns == want.Columns);
}

// Loaded together, with the indexes made meanwhile, the inputs are what two loads leave, and the merge
// finds and writes what it finds after them: the same slots, trace, counts and bytes.
TEST_P(SessionLoads, BothAtOnceLeaveWhatOneAfterTheOtherLeaves) {
  for (const bool students : {true, false}) {
    SCOPED_TRACE(students ? "students" : "teachers");
    const TMergeKind kind = students ? TMergeKind::Students : TMergeKind::Teachers;
    const std::string& path = students ? kStudents : kTeachers;
    const auto apart = Fresh(), together = Fresh();
    ASSERT_TRUE(apart->Load(apart->Ent, kEnt).Ok());
    ASSERT_TRUE(apart->Load(students ? apart->Students : apart->Teachers, path).Ok());
    const TOutcome loaded = together->LoadForMerge(kind, kEnt, path);
    ASSERT_TRUE(loaded.Ok()) << loaded.Message;
    ExpectSameInput(together->Ent, apart->Ent);
    ExpectSameInput(together->Students, apart->Students);
    ExpectSameInput(together->Teachers, apart->Teachers);

    const TMergeResult want = apart->Merge(kind);
    const TMergeResult got = together->Merge(kind);
    ASSERT_TRUE(got.Outcome.Ok());
    EXPECT_TRUE(BytesEqual(Expected(students), together->MergedPieces(kind).Rest()));
    EXPECT_TRUE(together->Ent.Columns == apart->Ent.Columns);
    EXPECT_TRUE(together->Students.Columns == apart->Students.Columns);
    EXPECT_TRUE(together->Teachers.Columns == apart->Teachers.Columns);
    const TMatch& match = *together->Slots(kind).Latest();
    EXPECT_TRUE(match == *apart->Slots(kind).Latest());
    EXPECT_FALSE(match.Homonyms.empty());  // the samples hold homonyms: the copy is exercised
    EXPECT_EQ(got.Counts.WithId, want.Counts.WithId);
    EXPECT_EQ(got.Counts.GuardianIds, want.Counts.GuardianIds);
    // Both files are inputs of the run: a save may not replace them.
    EXPECT_TRUE(together->Refusal(kEnt, "la fusion").has_value());
    EXPECT_TRUE(together->Refusal(path, "la fusion").has_value());
  }
}

// Indexes made for one merge serve only it: a merge of the other kind, or one after the ENT file was
// loaded again, finds what a fresh session finds.
TEST_P(SessionLoads, IndexesMadeAheadServeOnlyTheMergeTheyWereMadeFor) {
  TempDir dir;
  // Another ENT file: the sample's header and its first ten accounts.
  const std::string sample = ReadBytes(kEnt);
  std::size_t cut = 0;
  for (int line = 0; line < 11; ++line) cut = sample.find('\n', cut) + 1;
  const std::string shorter = dir.Write("ENT-court.csv", sample.substr(0, cut));

  const auto fresh = Fresh();
  ASSERT_TRUE(fresh->Load(fresh->Ent, shorter).Ok());
  ASSERT_TRUE(fresh->Load(fresh->Students, kStudents).Ok());
  ASSERT_TRUE(fresh->Load(fresh->Teachers, kTeachers).Ok());

  const auto reloaded = Fresh();
  ASSERT_TRUE(reloaded->LoadForMerge(TMergeKind::Students, kEnt, kStudents).Ok());
  ASSERT_TRUE(reloaded->Load(reloaded->Ent, shorter).Ok());
  const TMergeResult afterReload = reloaded->Merge(TMergeKind::Students);
  fresh->Merge(TMergeKind::Students);
  EXPECT_TRUE(BytesEqual(fresh->MergedPieces(TMergeKind::Students).Rest(),
                         reloaded->MergedPieces(TMergeKind::Students).Rest()));
  EXPECT_LT(afterReload.Counts.WithId, afterReload.Counts.Rows);

  const auto otherKind = Fresh();
  ASSERT_TRUE(otherKind->LoadForMerge(TMergeKind::Students, shorter, kStudents).Ok());
  ASSERT_TRUE(otherKind->Load(otherKind->Teachers, kTeachers).Ok());
  for (const TMergeKind kind : {TMergeKind::Teachers, TMergeKind::Students}) {
    // Used once: the students' merge after the teachers' makes its own.
    fresh->Merge(kind);
    otherKind->Merge(kind);
    EXPECT_TRUE(BytesEqual(fresh->MergedPieces(kind).Rest(), otherKind->MergedPieces(kind).Rest()));
  }
}

// Both files are loaded whatever becomes of the other; the ENT's failure is the one told when both fail,
// as when the ENT file is loaded first and the run stops there. One file named for both is read by one
// load after the other.
TEST_P(SessionLoads, AFailureIsToldAsLoadsOneAfterTheOtherTellIt) {
  TempDir dir;
  const std::string absentEnt = dir.File("ENT-absent.csv"), absentExport = dir.File("EXP_absent.txt");
  struct Case {
    const char* Name;
    std::string Ent, Export;
    bool EntLoaded, ExportLoaded;
    std::string Told;  // whose load's message is answered
  };
  const std::vector<Case> cases = {
      {"ent_unreadable", absentEnt, kStudents, false, true, absentEnt},
      {"export_unreadable", kEnt, absentExport, true, false, absentExport},
      {"both_unreadable", absentEnt, absentExport, false, false, absentEnt},
      {"one_file_named_twice", kEnt, kEnt, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto together = Fresh(), apart = Fresh();
    const TOutcome got = together->LoadForMerge(TMergeKind::Students, c.Ent, c.Export);
    EXPECT_FALSE(got.Ok());
    EXPECT_EQ(together->Ent.Loaded, c.EntLoaded);
    EXPECT_EQ(together->Students.Loaded, c.ExportLoaded);
    TOutcome want = apart->Load(apart->Ent, c.Ent);
    if (want.Ok()) want = apart->Load(apart->Students, c.Export);
    EXPECT_EQ(got.Message, want.Message);
    EXPECT_EQ(got.Status, want.Status);
    EXPECT_EQ(got.Caption, want.Caption);
    if (!c.Told.empty()) EXPECT_THAT(got.Message, HasSubstr(c.Told));
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, SessionLoads, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
