// Arbitrary field-name files and input files through the window's logic: start-up, the three loads and
// both merges, under a UTF-8 and a Windows-1252 code page.
//
// The input is cut at "\n~~~~\n" into: ENT file, student export, teacher export, then the field-name
// files for ENT, students and teachers (a missing one is the sample of examples/), then a second ENT
// file loaded after the first merges (the result slots keep what the first file gave where the second
// finds nothing). Checked:
// - a load that succeeds leaves every list of the table one entry per data line (lines - 1) and
//   exactly the rows a plain model of the load gives;
// - a load that fails changes nothing but the loaded flag (nor that when it ends the program), shows
//   one message under "Hélas..." in well-formed UTF-8 naming the file concerned, and its kind of
//   failure is the one the model predicts;
// - each merge's answer equals the literal nested scan's; the saved file is the one the literal
//   answer gives over the slots the literal answers before it left: the header and one line per row
//   (rows + 1), each with the right number of ";" and no CR or LF;
// - a merge whose inputs are not both loaded shows its message and opens no dialog;
// - the review list made from each merge's answer: each row without an account gets the accounts the
//   index finds near it, exactly those a comparison with every account of the profile finds, in the
//   list's order; every line of the list has the list's number of ";" and no CR or LF.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "app/unit1.h"
#include "merge/review.h"
#include "fuzzsupport.h"
#include "load/load.h"
#include "merge/merge.h"
#include "reference/literal.h"
#include "merge/near.h"
#include "text/charencstreams.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/fileio.h"
#include "merge/loosefold.h"

namespace jumelor::fuzz {
namespace {

class ScriptedPlatform : public IPlatform {
public:
  bool Execute(TFileDialog& dialog) override {
    ++dialogs;
    if (answers.empty()) return false;
    std::optional<std::string> a = answers.front();
    answers.pop_front();
    if (!a) return false;
    dialog.FileName = *a;
    return true;
  }
  void MessageBox(std::string_view text, std::string_view caption, int flags) override {
    messages.push_back(std::string(text));
    captions.push_back(std::string(caption));
    FUZZ_CHECK(flags == 0, "message box flags");
  }
  // Every save goes over the merged file an earlier merge wrote, which is replaced without a question.
  bool Ask(std::string_view text, std::string_view) override {
    FUZZ_CHECK(false, "a question before replacing the merged file: " + std::string(text));
    return true;
  }
  // The fuzzer never checks the review list's box, so the dialog that follows it never opens.
  bool ReviewDialog(TReviewChoices&) override {
    FUZZ_CHECK(false, "review dialog without the review list's box");
    return false;
  }
  void CloseMainWindow() override { ++closes; }
  std::string ExeName() override { return exe; }

  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> messages;
  std::vector<std::string> captions;
  int dialogs = 0;
  int closes = 0;
  std::string exe;
};

std::string ReadSample(const char* name) {
  return ReadWholeFile(std::string(JUMELOR_SOURCE_DIR) + "/examples/" + name);
}

std::vector<std::string> ModelSplit(std::string_view line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ';') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

bool WellFormedUtf8(std::string_view s) {
  // StrictUtf8 refuses U+FFFE and U+FFFF, which a message may well hold.
  std::string copy(s);
  for (std::size_t i = 0; i + 2 < copy.size(); ++i) {
    if (copy[i] == '\xEF' && copy[i + 1] == '\xBF' && (copy[i + 2] == '\xBE' || copy[i + 2] == '\xBF')) {
      copy[i] = copy[i + 1] = copy[i + 2] = '.';
    }
  }
  return StrictUtf8(copy);
}

// What a load of `bytes` must give: its status and, when it succeeds, the lines, index and table.
struct ModelLoad {
  TLoadStatus status = TLoadStatus::Ok;
  std::vector<std::string> lines;
  std::vector<int> index;                       // 0-based per configured field
  std::vector<std::vector<std::string>> table;  // M lists
};

ModelLoad LoadModel(std::string_view bytes, const std::vector<std::string>& fieldNames, const TInputDef& def,
                    const CodePage& cp) {
  ModelLoad m;
  TCharEncStream stream(cp);
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  m.lines = ModelLines(Utf8ToSystemCodePage(stream.GetUtf8Text(), cp));
  if (m.lines.empty()) {
    m.status = TLoadStatus::NoLine;
    return m;
  }
  std::vector<std::string> header = ModelSplit(m.lines[0]);
  for (std::string& h : header) h = ModelTrim(ModelFold(h));
  std::vector<bool> taken(header.size(), false);
  for (int k = 1; k <= def.N; ++k) {
    if (static_cast<std::size_t>(k - 1) >= fieldNames.size()) {
      m.status = TLoadStatus::FieldNamesTooShort;
      return m;
    }
    const std::string name = ModelFold(fieldNames[static_cast<std::size_t>(k - 1)]);
    std::size_t p = 0;
    while (p < header.size() && (taken[p] || !cp.SameText(header[p], name))) ++p;
    if (p == header.size()) {
      m.status = TLoadStatus::MissingColumn;
      return m;
    }
    taken[p] = true;
    m.index.push_back(static_cast<int>(p));
  }
  // The extra fields: each takes the first header entry left that equals its name, when its line is
  // there and not empty; otherwise its list stays empty.
  std::vector<std::size_t> extra;
  for (int k = def.N + 1; k <= def.N + def.Extra; ++k) {
    std::size_t p = 0;
    if (static_cast<std::size_t>(k - 1) < fieldNames.size() && !fieldNames[static_cast<std::size_t>(k - 1)].empty()) {
      const std::string name = ModelFold(fieldNames[static_cast<std::size_t>(k - 1)]);
      while (p < header.size() && (taken[p] || !cp.SameText(header[p], name))) ++p;
    } else {
      p = header.size();
    }
    if (p < header.size()) taken[p] = true;
    extra.push_back(p < header.size() ? p : std::string::npos);
  }
  m.table.assign(static_cast<std::size_t>(def.M), {});
  for (std::size_t r = 1; r < m.lines.size(); ++r) {
    std::vector<std::string> fields = ModelSplit(m.lines[r]);
    for (int k = 1; k <= def.N; ++k) {
      const auto at = static_cast<std::size_t>(m.index[static_cast<std::size_t>(k - 1)]);
      if (at < fields.size()) {
        m.table[static_cast<std::size_t>(k - 1)].push_back(ModelTrim(fields[at]));
      } else if (k == def.N) {
        m.table[static_cast<std::size_t>(k - 1)].emplace_back();
      } else {
        m.status = TLoadStatus::ShortLine;
        return m;
      }
    }
    for (int x = 0; x < def.Extra; ++x) {
      const std::size_t at = extra[static_cast<std::size_t>(x)];
      m.table[static_cast<std::size_t>(def.N + x)].push_back(at < fields.size() ? ModelTrim(fields[at]) : std::string());
    }
  }
  return m;
}

const char* StatusName(TLoadStatus s) {
  switch (s) {
    case TLoadStatus::Ok: return "Ok";
    case TLoadStatus::Unreadable: return "Unreadable";
    case TLoadStatus::NoLine: return "NoLine";
    case TLoadStatus::FieldNamesTooShort: return "FieldNamesTooShort";
    case TLoadStatus::MissingColumn: return "MissingColumn";
    case TLoadStatus::ShortLine: return "ShortLine";
    case TLoadStatus::TooManyLines: return "TooManyLines";
  }
  return "?";
}

struct Snapshot {
  explicit Snapshot(const TInputState& s) : lines(s.Lines), index(s.ColumnIndex), columns(s.Columns), loaded(s.Loaded) {}
  TLoadedLines lines;
  TColumnIndex index;
  TColumnTable columns;
  bool loaded;
};

// Runs one load button on `bytes` and checks the outcome against the model. Answers false when the
// program has been asked to end.
bool CheckLoad(TForm1& form, ScriptedPlatform& p, TInputState& input, void (TForm1::*click)(), const std::string& path,
               std::string_view bytes, const CodePage& cp, const char* what) {
  PutFile(path, bytes);
  const std::string tag = std::string(" [") + what + ", code page " + cp.Name() + "]";
  const ModelLoad model = LoadModel(bytes, Entries(input.FieldNames), input.Def, cp);
  const Snapshot before(input);
  const std::size_t messagesBefore = p.messages.size();

  p.answers.push_back(path);
  (form.*click)();

  // The same load with its file read a few bytes at a time, as a big file is read piece by piece.
  {
    TInputState pieces(input.Def);
    pieces.FieldNames = input.FieldNames;
    pieces.FileName = path;
    const TLoadResult r = LoadInput(pieces, cp, TLoadLimits{.PieceBytes = 1 + bytes.size() % 7});
    FUZZ_CHECK(r.Status == model.status, std::string("the load in pieces ended ") + StatusName(r.Status) +
                                             ", the model says " + StatusName(model.status) + tag);
    if (r.Status == TLoadStatus::Ok) {
      FUZZ_CHECK(pieces.Lines == input.Lines, "the load in pieces gave other lines" + tag);
      FUZZ_CHECK(pieces.Columns == input.Columns, "the load in pieces gave another table" + tag);
    }
  }

  const bool failed = p.messages.size() != messagesBefore;
  FUZZ_CHECK(failed == (model.status != TLoadStatus::Ok),
             std::string("the load ") + (failed ? "failed" : "succeeded") + ", the model says " +
                 StatusName(model.status) + (failed ? ": " + p.messages.back() : std::string()) + tag);
  if (!failed) {
    FUZZ_CHECK(input.Loaded, "a load without message left the flag down" + tag);
    FUZZ_CHECK(input.Lines.Count() == model.lines.size(), "loaded line count differs from the model" + tag);
    const std::size_t rows = input.Lines.Count() - 1;
    for (int k = 1; k <= input.Def.M; ++k) {
      FUZZ_CHECK(input.Columns[k].Count() == rows,
                 "list " + std::to_string(k) + " holds " + std::to_string(input.Columns[k].Count()) +
                     " entries for " + std::to_string(rows) + " data lines" + tag);
      FUZZ_CHECK(Entries(input.Columns[k]) == model.table[static_cast<std::size_t>(k - 1)],
                 "list " + std::to_string(k) + " differs from the model" + tag);
    }
    for (int k = 1; k <= input.Def.N; ++k) {
      FUZZ_CHECK(input.ColumnIndex[k] == model.index[static_cast<std::size_t>(k - 1)],
                 "column index " + std::to_string(k) + tag);
    }
    return true;
  }
  FUZZ_CHECK(p.messages.size() == messagesBefore + 1, "more than one message for one load" + tag);
  const std::string& msg = p.messages.back();
  FUZZ_CHECK(p.captions.back() == "Hélas...", "caption " + p.captions.back() + tag);
  FUZZ_CHECK(!msg.empty() && WellFormedUtf8(msg), "message not well-formed UTF-8: " + Hex(msg) + tag);
  FUZZ_CHECK(input.Lines == before.lines, "a failed load changed the lines: " + msg + tag);
  FUZZ_CHECK(input.ColumnIndex == before.index, "a failed load changed the column index: " + msg + tag);
  FUZZ_CHECK(input.Columns == before.columns, "a failed load changed the column table: " + msg + tag);
  const bool ends = model.status == TLoadStatus::MissingColumn || model.status == TLoadStatus::FieldNamesTooShort;
  if (ends) {
    FUZZ_CHECK(input.Loaded == before.loaded, "a load that ends the program changed the flag" + tag);
    FUZZ_CHECK(form.Terminated() && p.closes == 1, "a missing column did not end the program" + tag);
    FUZZ_CHECK(msg.find(std::string(input.Def.FieldFileName)) != std::string::npos,
               "the message does not name the field-name file: " + msg + tag);
    if (model.status == TLoadStatus::MissingColumn) {
      // The message as ever on its first line; a cause the file shows, on a second line naming the file.
      const std::size_t br = msg.find('\n');
      FUZZ_CHECK(msg.substr(0, br).ends_with(" en conséquence. L'application va se terminer."),
                 "the missing-column message lost its end: " + msg + tag);
      if (br != std::string::npos) {
        const std::string hint = msg.substr(br + 1);
        FUZZ_CHECK(hint.find('\n') == std::string::npos && hint.find(path) != std::string::npos,
                   "the cause is not one line naming the file: " + msg + tag);
      }
    }
    return false;
  }
  FUZZ_CHECK(!input.Loaded, "a failed load left the flag up" + tag);
  FUZZ_CHECK(!form.Terminated(), "a load that should not end the program did" + tag);
  FUZZ_CHECK(msg.find(path) != std::string::npos, "the message does not name the file: " + msg + tag);
  return true;
}

std::size_t Count(std::string_view s, char c) {
  std::size_t n = 0;
  for (char x : s) n += x == c ? 1 : 0;
  return n;
}

// The saved merged file: the header and one line per row, each with `separators` ";" and ended by CR LF.
void CheckMergedFile(const std::string& saved, std::size_t rows, std::size_t separators, const std::string& tag) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < saved.size(); ++lines) {
    const std::size_t end = saved.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos, "the merged file's last line has no CR LF" + tag);
    const std::string_view line(saved.data() + at, end - at);
    FUZZ_CHECK(Count(line, ';') == separators,
               "merged line " + std::to_string(lines) + " has " + std::to_string(Count(line, ';')) + " separators" + tag);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos, "a merged line holds CR or LF" + tag);
    at = end + 2;
  }
  FUZZ_CHECK(lines == rows + 1, "merged " + std::to_string(lines) + " lines for " + std::to_string(rows) + " rows" + tag);
}

// The review list of a merge: the near accounts of the rows without one against every account of the
// profile compared with each, and the shape of every line.
void CheckReview(const TColumnTable& pronote, int firstCol, int lastCol, const TColumnTable& ent,
                 const TResultSlots& slots, const CodePage& cp, bool students, const std::string& tag) {
  const TMatch* match = slots.Latest();
  FUZZ_CHECK(match != nullptr && match->Rows() == pronote.Rows(), "no answer of the merge" + tag);
  const TLooseFold fold(cp);
  std::vector<TPersonNames> persons;
  for (std::size_t r = 0; r < pronote.Rows(); ++r)
    if (match->Account(r) == kNoRow)
      persons.push_back({pronote[firstCol].Get(r), pronote[lastCol].Get(r), students ? pronote[StuBirth].Get(r) : ""});
  std::vector<bool> taken(ent.Rows(), false);
  std::vector<std::uint32_t> profiled;
  for (std::size_t r = 0; r < pronote.Rows(); ++r)
    if (match->Account(r) != kNoRow) taken[match->Account(r)] = true;
  for (std::size_t e = 0; e < ent.Rows(); ++e)
    if (FoldedEqual(ent[EntProfile].Get(e), students ? StudentProfile : TeacherProfile))
      profiled.push_back(static_cast<std::uint32_t>(e));
  const auto lists = FindNearAccounts(persons, ent, profiled, [&](std::uint32_t e) { return bool(taken[e]); }, fold);
  for (std::size_t i = 0; i < persons.size(); ++i) {
    const TNearList want =
        FindNearAccountsLiteral(persons[i], ent, profiled, [&](std::uint32_t e) { return bool(taken[e]); }, fold);
    FUZZ_CHECK(lists[i].Count == want.Count, "near accounts: the index finds " + std::to_string(lists[i].Count) +
                                                 ", every pair " + std::to_string(want.Count) + tag);
    for (std::size_t k = 0; k < want.Count && k < lists[i].Count; ++k)
      FUZZ_CHECK(lists[i].Items[k].Row == want.Items[k].Row && lists[i].Items[k].Score == want.Items[k].Score &&
                     lists[i].Items[k].Kind == want.Items[k].Kind,
                 "near accounts differ from every pair's" + tag);
    FUZZ_CHECK(lists[i].Proposed == want.Proposed, "the proposals differ from every pair's" + tag);
    FUZZ_CHECK(lists[i].Twin == want.Twin, "the first near account's twin differs from every pair's" + tag);
    // No proposal rests on an empty name, nor on one piece of evidence.
    for (const TNearAccount& a : lists[i].View())
      FUZZ_CHECK(NearAgreements(a.How, a.Birth) >= 2 && a.Score >= kMinNearScore, "a proposal on too little" + tag);
  }
  TReviewList list(pronote, ent, slots, cp);
  const std::string text = list.Rest();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos, "the list's last line has no CR LF" + tag);
    const std::string_view line(text.data() + at, end - at);
    FUZZ_CHECK(Count(line, ';') == (students ? 15u : 12u), "a line of the list has " + std::to_string(Count(line, ';')) +
                                                               " separators" + tag);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos, "a line of the list holds CR or LF" + tag);
    at = end + 2;
  }
}

// The slots the literal scans leave, merge after merge, beside the window's.
struct TLiteralSlots {
  TResultSlots Students{0, true}, Teachers{0, false};
};

void CheckMerges(TForm1& form, ScriptedPlatform& p, const CodePage& cp, TLiteralSlots& literal,
                 const std::string& round) {
  const std::string tag = " [" + round + ", code page " + cp.Name() + "]";
  const std::string out = (ScratchDir() / "fusion.csv").string();
  const TSession& session = form.Session;
  const TColumnTable& ent = session.Ent.Columns;

  const int dialogsBefore = p.dialogs;
  const std::size_t messagesBefore = p.messages.size();
  if (session.Students.Loaded && session.Ent.Loaded) {
    const TMatch want = MatchStudentsLiteral(session.Students.Columns, ent, cp);
    p.answers.push_back(out);
    form.Button3Click();
    FUZZ_CHECK(p.messages.size() == messagesBefore, "the student merge showed a message: " + p.messages.back() + tag);
    const TResultSlots& slots = session.Slots(TMergeKind::Students);
    FUZZ_CHECK(slots.Latest() != nullptr && *slots.Latest() == want, "the student answer differs from the literal scan" + tag);
    CheckReview(session.Students.Columns, 2, 1, ent, slots, cp, true, " students" + tag);
    literal.Students.Write(want);
    const std::string saved = ReadWholeFile(out);
    FUZZ_CHECK(saved == TMergedPieces(session.Students.Columns, ent, literal.Students).Rest(),
               "the saved student file differs from the literal slots'" + tag);
    CheckMergedFile(saved, session.Students.Columns.Rows(), 18, " students" + tag);
  } else {
    form.Button3Click();
    FUZZ_CHECK(p.dialogs == dialogsBefore, "a refused student merge opened a dialog" + tag);
    FUZZ_CHECK(p.messages.size() == messagesBefore + 1 &&
                   p.messages.back() == "Fichier ENT ou Pronote non chargé, fusion impossible." && p.captions.back() == "Hélas",
               "the refused student merge's message" + tag);
  }

  const int dialogsBefore2 = p.dialogs;
  const std::size_t messagesBefore2 = p.messages.size();
  if (session.Teachers.Loaded && session.Ent.Loaded) {
    const TMatch want = MatchTeachersLiteral(session.Teachers.Columns, ent);
    p.answers.push_back(out);
    form.Button5Click();
    FUZZ_CHECK(p.messages.size() == messagesBefore2, "the teacher merge showed a message: " + p.messages.back() + tag);
    const TResultSlots& slots = session.Slots(TMergeKind::Teachers);
    FUZZ_CHECK(slots.Latest() != nullptr && *slots.Latest() == want, "the teacher answer differs from the literal scan" + tag);
    CheckReview(session.Teachers.Columns, 2, 1, ent, slots, cp, false, " teachers" + tag);
    literal.Teachers.Write(want);
    const std::string saved = ReadWholeFile(out);
    FUZZ_CHECK(saved == TMergedPieces(session.Teachers.Columns, ent, literal.Teachers).Rest(),
               "the saved teacher file differs from the literal slots'" + tag);
    CheckMergedFile(saved, session.Teachers.Columns.Rows(), 2, " teachers" + tag);
  } else {
    form.Button5Click();
    FUZZ_CHECK(p.dialogs == dialogsBefore2, "a refused teacher merge opened a dialog" + tag);
    FUZZ_CHECK(p.messages.size() == messagesBefore2 + 1 &&
                   p.messages.back() == "Fichier ENT ou Pronote prof non chargé, fusion impossible." &&
                   p.captions.back() == "Hélas",
               "the refused teacher merge's message" + tag);
  }
}

void Run(const std::vector<std::string_view>& parts, const CodePage& cp) {
  static const std::string sampleNames[3] = {ReadSample("noms_champs_ent.txt"), ReadSample("noms_champs_pronote.txt"),
                                             ReadSample("noms_champs_pronote_profs.txt")};
  static const char* nameFiles[3] = {"noms_champs_ent.txt", "noms_champs_pronote.txt", "noms_champs_pronote_profs.txt"};
  auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string_view(); };

  ScriptedPlatform p;
  p.exe = (ScratchDir() / "jumelor").string();
  std::vector<std::string> names[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view content = parts.size() > 3 + i ? parts[3 + i] : std::string_view(sampleNames[i]);
    PutFile((ScratchDir() / nameFiles[i]).string(), content);
    for (const std::string& line : ModelLines(content)) names[i].push_back(ModelTrim(ModelFold(line)));
  }

  TForm1 form(p, cp);
  form.FormCreate();
  FUZZ_CHECK(!form.Terminated() && p.messages.empty(), "start-up failed with readable field-name files");
  FUZZ_CHECK(Entries(form.Session.Ent.FieldNames) == names[0] && Entries(form.Session.Students.FieldNames) == names[1] &&
                 Entries(form.Session.Teachers.FieldNames) == names[2],
             "field-name lists differ from the model");

  const std::string entPath = (ScratchDir() / "ent.csv").string();
  const std::string studentPath = (ScratchDir() / "eleves.txt").string();
  const std::string teacherPath = (ScratchDir() / "profs.txt").string();

  // Before any load both merges are refused.
  TLiteralSlots literal;
  TSession& session = form.Session;
  CheckMerges(form, p, cp, literal, "nothing loaded");
  if (!CheckLoad(form, p, session.Ent, &TForm1::Button1Click, entPath, part(0), cp, "ENT")) return;
  if (!CheckLoad(form, p, session.Students, &TForm1::Button2Click, studentPath, part(1), cp, "students")) return;
  if (session.Students.Loaded) literal.Students = TResultSlots(session.Students.Columns.Rows(), true);
  if (!CheckLoad(form, p, session.Teachers, &TForm1::Button4Click, teacherPath, part(2), cp, "teachers")) return;
  if (session.Teachers.Loaded) literal.Teachers = TResultSlots(session.Teachers.Columns.Rows(), false);
  CheckMerges(form, p, cp, literal, "first merges");
  if (parts.size() > 6) {
    // The identifiers of the first file are kept as texts before the table changes.
    literal.Students.Carry(session.Ent.Columns);
    literal.Teachers.Carry(session.Ent.Columns);
    if (!CheckLoad(form, p, session.Ent, &TForm1::Button1Click, entPath, parts[6], cp, "second ENT")) return;
    CheckMerges(form, p, cp, literal, "merges after the second ENT file");
  }
  form.FormDestroy();
}

}  // namespace
}  // namespace jumelor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = jumelor::fuzz::SplitParts(data, size);
  jumelor::fuzz::Run(parts, jumelor::fuzz::Utf8Cp());
  jumelor::fuzz::Run(parts, jumelor::fuzz::Cp1252());
  return 0;
}
