// Hostile inputs through the window's logic, under a UTF-8 and a Windows-1252 code page. Every case
// starts from a session where the three sample inputs are loaded and both merges saved; then the
// hostile file is loaded (or the merge saved somewhere hostile), and the case checks the message the
// user sees and that nothing the user had is lost: the other inputs' tables, this input's previous
// table when the load is refused, and the previously saved files, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "app/unit1.h"
#include "load/load.h"
#include "support/fakeplatform.h"
#include "support/testsupport.h"
#include "text/fields.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;

struct CodePageParam {
  const char* name;
  const CodePage& (*cp)();
};
const CodePageParam kCodePages[] = {{"utf8", &Utf8Cp}, {"cp1252", &Cp1252}};
std::string CpName(const ::testing::TestParamInfo<CodePageParam>& info) { return info.param.name; }
void PrintTo(const CodePageParam& p, std::ostream* os) { *os << p.name; }

std::string Sample(const std::string& name) { return ReadBytes(std::string(JUMELOR_SOURCE_DIR) + "/examples/" + name); }

// A fake desktop that can change the file system right after a dialog answered, before the handler
// reads the file: the file vanishes or changes between the user's choice and the read.
class RacingPlatform : public FakePlatform {
public:
  bool Execute(TFileDialog& dialog) override {
    const bool ok = FakePlatform::Execute(dialog);
    if (ok && afterAnswer) {
      auto act = std::move(afterAnswer);
      afterAnswer = nullptr;
      act(dialog.FileName);
    }
    return ok;
  }
  std::function<void(const std::string&)> afterAnswer;
};

// What the user had of one input before the hostile step.
struct InputSnapshot {
  explicit InputSnapshot(const TInputState& s)
      : lines(s.Lines), index(s.ColumnIndex), columns(s.Columns), loaded(s.Loaded) {}
  TStringList lines;
  TColumnIndex index;
  TColumnTable columns;
  bool loaded;
};

::testing::AssertionResult Intact(const InputSnapshot& before, const TInputState& now, bool flagToo) {
  if (!(now.Lines == before.lines)) return ::testing::AssertionFailure() << "the lines changed";
  if (!(now.ColumnIndex == before.index)) return ::testing::AssertionFailure() << "the column index changed";
  if (!(now.Columns == before.columns)) return ::testing::AssertionFailure() << "the column table changed";
  if (flagToo && now.Loaded != before.loaded) return ::testing::AssertionFailure() << "the loaded flag changed";
  return ::testing::AssertionSuccess();
}

// Every list of the table one entry per data line, as the merges need.
::testing::AssertionResult Consistent(const TInputState& s) {
  if (s.Lines.Count() == 0) return ::testing::AssertionFailure() << "no line";
  const std::size_t rows = s.Lines.Count() - 1;
  for (int k = 1; k <= s.Columns.Lists(); ++k) {
    if (s.Columns[k].Count() != rows)
      return ::testing::AssertionFailure() << "list " << k << " holds " << s.Columns[k].Count() << " entries for "
                                           << rows << " data lines";
  }
  return ::testing::AssertionSuccess();
}

enum class Input { Ent, Students, Teachers };
const char* InputName(Input i) { return i == Input::Ent ? "ent" : i == Input::Students ? "students" : "teachers"; }

class HostileForm : public ::testing::TestWithParam<CodePageParam> {
protected:
  HostileForm() {
    for (std::string_view f : {EntFieldFile, StudentFieldFile, TeacherFieldFile}) dir.Write(f, Sample(std::string(f)));
    platform.exeName = dir.File("jumelor");
    form = std::make_unique<TForm1>(platform, Cp());
    form->FormCreate();
    EXPECT_FALSE(form->Terminated());

    // The session the user already has: three inputs loaded, both merges saved.
    Load(Input::Ent, dir.Write("ENT-Identifiants-0123456.csv", Sample("ENT-Identifiants-0123456.csv")));
    Load(Input::Students, dir.Write("EXP_ELEVE.txt", Sample("EXP_ELEVE.txt")));
    Load(Input::Teachers, dir.Write("EXP_PROFESSEUR.txt", Sample("EXP_PROFESSEUR.txt")));
    EXPECT_TRUE(platform.messages.empty());
    studentOut = dir.File("fusion_eleves_parents_pronote.csv");
    teacherOut = dir.File("fusion_profs_pronote.csv");
    platform.Answer(studentOut);
    form->Button3Click();
    platform.Answer(teacherOut);
    form->Button5Click();
    EXPECT_TRUE(platform.messages.empty());
    studentOutBytes = ReadBytes(studentOut);
    teacherOutBytes = ReadBytes(teacherOut);
    EXPECT_EQ(studentOutBytes, form->MergedStudentLines.Text());
  }

  const CodePage& Cp() const { return GetParam().cp(); }

  TInputState& State(Input i) { return i == Input::Ent ? form->Ent : i == Input::Students ? form->Students : form->Teachers; }
  void Load(Input i, const std::string& path) {
    platform.Answer(path);
    if (i == Input::Ent) form->Button1Click();
    else if (i == Input::Students) form->Button2Click();
    else form->Button4Click();
  }

public:
  // The configured names of an input, as the sample field-name file spells them.
  std::vector<std::string> Names(Input i) const {
    const char* file = i == Input::Ent ? "noms_champs_ent.txt" : i == Input::Students ? "noms_champs_pronote.txt"
                                                                                        : "noms_champs_pronote_profs.txt";
    TStringList lines;
    lines.SetText(Sample(file));
    std::vector<std::string> out;
    for (std::size_t k = 0; k < lines.Count(); ++k) out.emplace_back(Trim(lines[k]));
    return out;
  }

  // A well-formed input: an extra first column, then the configured columns, then `rows` data lines
  // whose values are "r<row>c<k>". Lines end with CR LF.
  std::string Table(Input i, int rows) const {
    std::string text = "Extra";
    for (const std::string& n : Names(i)) text += ";" + n;
    text += "\r\n";
    for (int r = 0; r < rows; ++r) {
      text += "x";
      for (std::size_t k = 1; k <= Names(i).size(); ++k) text += ";r" + std::to_string(r) + "c" + std::to_string(k);
      text += "\r\n";
    }
    return text;
  }

protected:
  // Checks that the inputs other than `except` and the saved files are as they were.
  void ExpectOthersIntact(std::optional<Input> except) {
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
      if (except && i == *except) continue;
      SCOPED_TRACE(InputName(i));
      EXPECT_TRUE(Intact(snapshots[static_cast<int>(i)], State(i), true));
    }
    EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(studentOut)));
    EXPECT_TRUE(BytesEqual(teacherOutBytes, ReadBytes(teacherOut)));
  }

  void TakeSnapshots() {
    snapshots.clear();
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) snapshots.emplace_back(State(i));
  }

  // After a refused load: one message under "Hélas...", the flag down, the table as it was.
  void ExpectRefused(Input i, const std::vector<std::string>& inMessage) {
    ASSERT_EQ(platform.messages.size(), 1u);
    const auto& m = platform.messages[0];
    EXPECT_EQ(m.Caption, "Hélas...");
    for (const std::string& part : inMessage) EXPECT_NE(m.Text.find(part), std::string::npos) << m.Text << "\nlacks: " << part;
    EXPECT_FALSE(State(i).Loaded);
    EXPECT_FALSE(form->Terminated());
    EXPECT_TRUE(Intact(snapshots[static_cast<int>(i)], State(i), false));
    ExpectOthersIntact(i);
    RecordMessage();
  }

  // After a load that ends the program (a configured column it lacks): its message, a request to
  // close, and nothing changed, flag included.
  void ExpectEndsProgram(Input i, const std::vector<std::string>& inMessage) {
    ASSERT_EQ(platform.messages.size(), 1u);
    const auto& m = platform.messages[0];
    EXPECT_EQ(m.Caption, "Hélas...");
    for (const std::string& part : inMessage) EXPECT_NE(m.Text.find(part), std::string::npos) << m.Text << "\nlacks: " << part;
    EXPECT_TRUE(form->Terminated());
    EXPECT_EQ(platform.closeRequests, 1);
    EXPECT_TRUE(Intact(snapshots[static_cast<int>(i)], State(i), true));
    ExpectOthersIntact(i);
    RecordMessage();
  }

  // After a load that succeeds: no message, a consistent table of `rows` rows.
  void ExpectLoaded(Input i, std::size_t rows) {
    EXPECT_TRUE(platform.messages.empty()) << platform.messages[0].Text;
    EXPECT_TRUE(State(i).Loaded);
    EXPECT_TRUE(Consistent(State(i)));
    EXPECT_EQ(State(i).Columns.Rows(), rows);
    ExpectOthersIntact(i);
  }

  // The messages land in the test log, so the README's table can quote them.
  void RecordMessage() {
    if (!platform.messages.empty()) RecordProperty("message", platform.messages.back().Text);
  }

  TempDir dir;
  RacingPlatform platform;
  std::unique_ptr<TForm1> form;
  std::string studentOut, teacherOut, studentOutBytes, teacherOutBytes;
  std::vector<InputSnapshot> snapshots;
};

// ---------------------------------------------------------------------------------------------------
// Hostile files given to a load button.

enum class Outcome { Loaded, Refused, EndsProgram };

struct FileCase {
  const char* name;
  // The file's bytes for this input.
  std::function<std::string(const HostileForm&, Input)> bytes;
  Outcome outcome;
  std::size_t rows;                 // for Loaded
  std::vector<std::string> inMessage;  // "{path}" stands for the file's path
};

std::string Png() {
  // The start of a real PNG image: signature, IHDR chunk (1x1, 8-bit RGBA), IDAT, IEND, then noise.
  static const unsigned char head[] = {
      0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a,                               // signature
      0x00, 0x00, 0x00, 0x0d, 'I', 'H', 'D', 'R', 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89,                       // IHDR
      0x00, 0x00, 0x00, 0x0b, 'I', 'D', 'A', 'T', 0x78, 0x9c, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00,
      0x05, 0x00, 0x01, 0x7a, 0x5e, 0xab, 0x3f,                                   // IDAT
      0x00, 0x00, 0x00, 0x00, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82,         // IEND
  };
  std::string png(reinterpret_cast<const char*>(head), sizeof head);
  for (int i = 0; i < 200; ++i) png += static_cast<char>((i * 37 + 11) % 256);
  return png;
}

std::string Utf16Le(std::string_view ascii) {
  std::string out("\xFF\xFE", 2);
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string Utf16Be(std::string_view ascii) {
  std::string out("\xFE\xFF", 2);
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

// Every value a different kind of malformed UTF-8: a lead byte without its continuation, a stray
// continuation, an encoded surrogate, an overlong form, a 5-byte form, a Windows-1252 "é".
std::string InvalidEverywhere(const HostileForm& f, Input i, bool mark) {
  const char* bad[] = {"\xC3(", "\x80x", "\xED\xA0\x80", "\xC0\xAF", "\xF8\x88\x80\x80\x80", "\xE9t\xE9"};
  std::string text = mark ? "\xEF\xBB\xBF" "Extra" : "Extra";
  for (const std::string& n : f.Names(i)) text += ";" + n;
  text += "\r\n";
  for (int r = 0; r < 3; ++r) {
    text += "\xFF";
    for (std::size_t k = 0; k < f.Names(i).size(); ++k) text += std::string(";") + bad[(k + static_cast<std::size_t>(r)) % 6];
    text += "\r\n";
  }
  return text;
}

// A header of 10,000 columns, the configured ones spread over it, and data lines as wide.
std::string TenThousandColumns(const HostileForm& f, Input i) {
  const std::vector<std::string> names = f.Names(i);
  std::vector<std::string> header(10000);
  for (std::size_t c = 0; c < header.size(); ++c) header[c] = "Colonne " + std::to_string(c);
  for (std::size_t k = 0; k < names.size(); ++k) header[9999 - (names.size() - 1 - k) * 700] = names[k];
  std::string text;
  for (std::size_t c = 0; c < header.size(); ++c) text += (c ? ";" : "") + header[c];
  text += "\n";
  for (int r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < header.size(); ++c) text += (c ? ";" : "") + std::to_string(r * 10000 + static_cast<int>(c));
    text += "\n";
  }
  return text;
}

const FileCase kFileCases[] = {
    {"empty_file", [](const HostileForm&, Input) { return std::string(); }, Outcome::Refused, 0,
     {"Impossible de charger {path}", "aucune ligne"}},
    {"only_utf8_mark", [](const HostileForm&, Input) { return std::string("\xEF\xBB\xBF"); }, Outcome::Refused, 0,
     {"Impossible de charger {path}", "aucune ligne"}},
    {"only_utf16le_mark", [](const HostileForm&, Input) { return std::string("\xFF\xFE"); }, Outcome::Refused, 0,
     {"Impossible de charger {path}", "aucune ligne"}},
    {"only_utf16be_mark", [](const HostileForm&, Input) { return std::string("\xFE\xFF"); }, Outcome::Refused, 0,
     {"Impossible de charger {path}", "aucune ligne"}},
    {"only_utf32le_mark", [](const HostileForm&, Input) { return std::string("\xFF\xFE\x00\x00", 4); },
     Outcome::Refused, 0, {"Impossible de charger {path}", "aucune ligne"}},
    {"only_utf32be_mark", [](const HostileForm&, Input) { return std::string("\x00\x00\xFE\xFF", 4); },
     Outcome::Refused, 0, {"Impossible de charger {path}", "aucune ligne"}},
    {"only_line_breaks_of_an_empty_header", [](const HostileForm&, Input) { return std::string("\r\n"); },
     Outcome::EndsProgram, 0, {"non trouvé", "L'application va se terminer."}},
    // Its zero bytes make it read as UTF-16: no configured column in what comes out.
    {"png_image", [](const HostileForm&, Input) { return Png(); }, Outcome::EndsProgram, 0,
     {"non trouvé", "L'application va se terminer."}},
    {"zero_byte_in_the_first_2048",
     [](const HostileForm& f, Input i) {
       std::string t = f.Table(i, 3);
       t[3] = '\0';
       return t;
     },
     Outcome::EndsProgram, 0, {"non trouvé", "L'application va se terminer."}},
    // The text ends at the zero byte: the lines before it are the whole file.
    {"zero_byte_after_2048_at_a_line_start",
     [](const HostileForm& f, Input i) {
       std::string t = f.Table(i, 400);
       std::size_t at = t.find("\r\nx;r300c1") + 2;
       t[at] = '\0';
       return t;
     },
     Outcome::Loaded, 300, {}},
    // The line is cut after its first field, so it lacks the first configured one.
    {"zero_byte_after_2048_in_a_line",
     [](const HostileForm& f, Input i) {
       std::string t = f.Table(i, 400);
       std::size_t at = t.find("x;r300c1;") + 1;
       t[at] = '\0';
       return t;
     },
     Outcome::Refused, 0, {"Impossible de charger {path}", "ligne 302"}},
    {"header_of_10000_columns", [](const HostileForm& f, Input i) { return TenThousandColumns(f, i); },
     Outcome::Loaded, 3, {}},
    {"header_of_10000_columns_without_the_configured_names",
     [](const HostileForm&, Input) {
       std::string t;
       for (int c = 0; c < 10000; ++c) t += (c ? ";" : "") + std::string("Colonne ") + std::to_string(c);
       return t + "\n";
     },
     Outcome::EndsProgram, 0, {"non trouvé", "L'application va se terminer."}},
    {"a_line_with_one_field",
     [](const HostileForm& f, Input i) { return f.Table(i, 2) + "seul\r\n" + f.Table(i, 2).substr(f.Table(i, 2).find('\n') + 1); },
     Outcome::Refused, 0, {"Impossible de charger {path}", "ligne 4"}},
    {"an_empty_line_in_the_middle",
     [](const HostileForm& f, Input i) { return f.Table(i, 2) + "\r\n" + f.Table(i, 2).substr(f.Table(i, 2).find('\n') + 1); },
     Outcome::Refused, 0, {"Impossible de charger {path}", "ligne 4"}},
    {"lines_longer_than_the_header",
     [](const HostileForm& f, Input i) {
       std::string t = f.Table(i, 3);
       std::string out;
       std::size_t from = 0, n = 0;
       while (from < t.size()) {
         std::size_t end = t.find("\r\n", from);
         out += t.substr(from, end - from) + (n++ > 0 ? std::string(n * 3, ';') + "en trop" : "") + "\r\n";
         from = end + 2;
       }
       return out;
     },
     Outcome::Loaded, 3, {}},
    {"invalid_utf8_everywhere_unmarked", [](const HostileForm& f, Input i) { return InvalidEverywhere(f, i, false); },
     Outcome::Loaded, 3, {}},
    {"invalid_utf8_everywhere_after_a_utf8_mark",
     [](const HostileForm& f, Input i) { return InvalidEverywhere(f, i, true); }, Outcome::Loaded, 3, {}},
    {"utf16le_with_an_odd_byte_count", [](const HostileForm& f, Input i) { return Utf16Le(f.Table(i, 3)) + "x"; },
     Outcome::Loaded, 3, {}},
    {"utf16be_with_an_odd_byte_count", [](const HostileForm& f, Input i) { return Utf16Be(f.Table(i, 3)) + "x"; },
     Outcome::Loaded, 3, {}},
};

std::vector<std::string> WithPath(std::vector<std::string> parts, const std::string& path) {
  for (std::string& p : parts) {
    if (auto at = p.find("{path}"); at != std::string::npos) p.replace(at, 6, path);
  }
  return parts;
}

TEST_P(HostileForm, HostileFilesGetTheirMessageAndLoseNothing) {
  for (const FileCase& c : kFileCases) {
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
      SCOPED_TRACE(std::string(c.name) + " as " + InputName(i));
      // Each case from the same starting session.
      platform.messages.clear();
      platform.closeRequests = 0;
      form = std::make_unique<TForm1>(platform, Cp());
      form->FormCreate();
      Load(Input::Ent, dir.File("ENT-Identifiants-0123456.csv"));
      Load(Input::Students, dir.File("EXP_ELEVE.txt"));
      Load(Input::Teachers, dir.File("EXP_PROFESSEUR.txt"));
      ASSERT_TRUE(platform.messages.empty());
      TakeSnapshots();

      const std::string path = dir.Write(std::string("hostile_") + c.name, c.bytes(*this, i));
      Load(i, path);
      switch (c.outcome) {
        case Outcome::Loaded: ExpectLoaded(i, c.rows); break;
        case Outcome::Refused: ExpectRefused(i, WithPath(c.inMessage, path)); break;
        case Outcome::EndsProgram: ExpectEndsProgram(i, c.inMessage); break;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The values of the hostile files that load: the right columns, nothing shifted, no separator lost.
TEST_P(HostileForm, TenThousandColumnsFeedTheConfiguredOnes) {
  TakeSnapshots();
  Load(Input::Students, dir.Write("wide.txt", TenThousandColumns(*this, Input::Students)));
  ExpectLoaded(Input::Students, 3);
  for (int k = 1; k <= 13; ++k) {
    const int column = 9999 - (13 - k) * 700;
    EXPECT_EQ(form->StudentColumns[k][2], std::to_string(20000 + column)) << "list " << k;
  }
}

TEST_P(HostileForm, OddUtf16KeepsEveryValue) {
  TakeSnapshots();
  Load(Input::Teachers, dir.Write("odd.txt", Utf16Le(Table(Input::Teachers, 3)) + "x"));
  ExpectLoaded(Input::Teachers, 3);
  EXPECT_EQ(form->TeacherColumns[1][2], "r2c1");
  EXPECT_EQ(form->TeacherColumns[2][2], "r2c2");
}

TEST_P(HostileForm, InvalidUtf8LosesNoSeparator) {
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with a mark" : "unmarked");
    platform.messages.clear();
    TakeSnapshots();
    Load(Input::Ent, dir.Write("bad.csv", InvalidEverywhere(*this, Input::Ent, mark)));
    ExpectLoaded(Input::Ent, 3);
    for (int k = 1; k <= 8; ++k) {
      for (std::size_t r = 0; r < 3; ++r) {
        const std::string_view v = form->EntColumns[k][r];
        EXPECT_FALSE(v.empty()) << "list " << k << " row " << r;
        EXPECT_EQ(v.find(';'), std::string_view::npos);
        if (mark) {
          // Decoded as UTF-8: each malformed sequence became "?", so the value is clean text.
          EXPECT_EQ(Cp().ToUtf8(v).find('\xEF'), std::string::npos);
          EXPECT_NE(v.find('?'), std::string_view::npos) << "list " << k << " row " << r;
        }
      }
    }
  }
}

TEST_P(HostileForm, ZeroByteAfter2048EndsTheText) {
  TakeSnapshots();
  std::string t = Table(Input::Ent, 400);
  t[t.find("\r\nx;r300c1") + 2] = '\0';
  Load(Input::Ent, dir.Write("zero.csv", t));
  ExpectLoaded(Input::Ent, 300);
  EXPECT_EQ(form->EntColumns[1][299], "r299c1");
  EXPECT_EQ(form->EntLines.Count(), 301u);
}

// ---------------------------------------------------------------------------------------------------
// A file that vanishes or changes between the dialog and the read.

struct RaceCase {
  const char* name;
  std::function<void(const std::string&)> act;
};

const RaceCase kRaceCases[] = {
    {"file_removed", [](const std::string& p) { fs::remove(p); }},
    {"file_replaced_by_a_folder",
     [](const std::string& p) {
       fs::remove(p);
       fs::create_directory(p);
     }},
    {"folder_removed",
     [](const std::string& p) { fs::remove_all(fs::path(p).parent_path()); }},
    // Root reads whatever its permissions, so a mode of 000 would not stop the read; a path that now
    // crosses a regular file does.
    {"folder_replaced_by_a_file",
     [](const std::string& p) {
       fs::remove_all(fs::path(p).parent_path());
       WriteBytes(fs::path(p).parent_path().string(), "a file now");
     }},
    // A named pipe nobody writes to: read as empty at once instead of waiting forever.
    {"file_replaced_by_a_pipe_nobody_writes_to",
     [](const std::string& p) {
       fs::remove(p);
       ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
     }},
};

void SayHungAndStop(int) {
  static const char said[] = "\n*** the load waited 120 s: a read that waits for a pipe's writer hangs\n";
  [[maybe_unused]] auto n = ::write(2, said, sizeof said - 1);
  ::_exit(1);
}

TEST_P(HostileForm, FileVanishingBeforeTheReadIsReportedAndLosesNothing) {
  // A read that waits for a pipe's writer would hang here: end the test instead.
  ::signal(SIGALRM, SayHungAndStop);
  ::alarm(120);
  for (const RaceCase& c : kRaceCases) {
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
      SCOPED_TRACE(std::string(c.name) + " as " + InputName(i));
      platform.messages.clear();
      const fs::path sub = dir.Path() / (std::string(c.name) + InputName(i));
      fs::create_directories(sub);
      const std::string path = (sub / "input.txt").string();
      WriteBytes(path, Table(i, 2));
      TakeSnapshots();
      platform.afterAnswer = c.act;
      Load(i, path);
      ExpectRefused(i, {"Impossible de charger " + path});
      EXPECT_EQ(State(i).FileName, path);
      if (::testing::Test::HasFailure()) return;
      // The input comes back by loading it again.
      fs::remove_all(sub);
      Load(i, dir.File(i == Input::Ent ? "ENT-Identifiants-0123456.csv" : i == Input::Students ? "EXP_ELEVE.txt" : "EXP_PROFESSEUR.txt"));
      EXPECT_TRUE(State(i).Loaded);
    }
  }
  ::alarm(0);
}

// ---------------------------------------------------------------------------------------------------
// Saving where it cannot be done. The slots filled by the merge stay, the earlier files stay byte for
// byte, no temporary file is left behind, and the message names the file.

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct SaveCase {
  const char* name;
  // The path the user names, made ready in `dir`.
  std::function<std::string(const TempDir&)> target;
  const char* reason;  // part of the message after the file name
};

const SaveCase kSaveCases[] = {
    {"path_under_a_regular_file", [](const TempDir& d) { return d.File("fusion_eleves_parents_pronote.csv") + "/x.csv"; },
     "n'est pas un dossier"},
    {"missing_folder", [](const TempDir& d) { return d.File("absent") + "/x.csv"; }, "introuvable"},
    {"folder_itself", [](const TempDir& d) { return d.Path().string(); }, "dossier"},
    // Nothing can be created in /proc, not even by root.
    {"inside_proc", [](const TempDir&) { return std::string("/proc/jumelor-hostile-test.csv"); }, "Impossible d'écrire"},
};

TEST_P(HostileForm, UnwritableOutputIsReportedAndLosesNothing) {
  for (const SaveCase& c : kSaveCases) {
    for (bool students : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (students ? " students" : " teachers"));
      platform.messages.clear();
      TakeSnapshots();
      const std::vector<std::string> before = FilesIn(dir.Path());
      const std::string target = c.target(dir);
      platform.Answer(target);
      if (students) form->Button3Click();
      else form->Button5Click();
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_EQ(platform.messages[0].Caption, "Hélas...");
      EXPECT_NE(platform.messages[0].Text.find(target), std::string::npos) << platform.messages[0].Text;
      EXPECT_NE(platform.messages[0].Text.find(c.reason), std::string::npos) << platform.messages[0].Text;
      RecordMessage();
      // The merge ran again over the same tables: every slot as it was.
      ExpectOthersIntact(std::nullopt);
      EXPECT_EQ(FilesIn(dir.Path()), before);
      EXPECT_FALSE(fs::exists("/proc/jumelor-hostile-test.csv"));
    }
  }
}

// /dev/full itself must stay a device: a node of the same device in the test's folder stands for it,
// so a fault cannot replace the machine's own.
TEST_P(HostileForm, SavingToAFullDeviceIsReportedAndKeepsTheDevice) {
  const std::string full = dir.File("full");
  if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
  TakeSnapshots();
  const std::vector<std::string> before = FilesIn(dir.Path());
  platform.Answer(full);
  form->Button3Click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].Text.find(full), std::string::npos) << platform.messages[0].Text;
  EXPECT_NE(platform.messages[0].Text.find("plus de place"), std::string::npos) << platform.messages[0].Text;
  RecordMessage();
  struct stat st {};
  ASSERT_EQ(::stat(full.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a regular file";
  ExpectOthersIntact(std::nullopt);
  EXPECT_EQ(FilesIn(dir.Path()), before);
}

// A file-size limit stops the write part way, as a full disk does.
TEST_P(HostileForm, WriteStoppedPartWayKeepsThePreviousFile) {
  TakeSnapshots();
  const std::vector<std::string> before = FilesIn(dir.Path());
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  platform.Answer(studentOut);
  form->Button3Click();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].Text.find(studentOut), std::string::npos) << platform.messages[0].Text;
  EXPECT_NE(platform.messages[0].Text.find("trop gros"), std::string::npos) << platform.messages[0].Text;
  RecordMessage();
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(studentOut)));
  EXPECT_EQ(FilesIn(dir.Path()), before) << "a temporary file was left behind";
  ExpectOthersIntact(std::nullopt);
}

// A real full file system: a small memory file system in a mount namespace of this test's own, so
// nothing outside the test sees it.
TEST_P(HostileForm, FullDiskKeepsThePreviousFile) {
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace here";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) GTEST_SKIP() << "cannot make mounts private";
  const fs::path disk = dir.Path() / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small file system";
  struct Unmount {
    std::string p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{disk.string()};

  // The previous output, then filler until the disk is full.
  const std::string out = (disk / "fusion.csv").string();
  WriteBytes(out, studentOutBytes);
  {
    std::string block(4096, 'f');
    int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  TakeSnapshots();
  const std::vector<std::string> before = FilesIn(disk);
  platform.Answer(out);
  form->Button3Click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].Text.find(out), std::string::npos) << platform.messages[0].Text;
  EXPECT_NE(platform.messages[0].Text.find("plus de place"), std::string::npos) << platform.messages[0].Text;
  RecordMessage();
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(out)));
  EXPECT_EQ(FilesIn(disk), before) << "a temporary file was left behind";
  ExpectOthersIntact(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(CodePages, HostileForm, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
