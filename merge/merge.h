// The two merges: match Pronote rows with ENT accounts, fill the result slots (merge.cpp), build the
// merged lines or hand over their bytes piece by piece (lines.cpp).
//
// Names are compared by folded equality (only a..z become A..Z; accents, blanks and hyphens count).
// Of several qualifying ENT rows the first in file order always wins. Result slots are written in
// place and never cleared: a row that finds nothing keeps what an earlier merge wrote there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "load/columns.h"
#include "load/tables.h"
#include "text/stringlist.h"

namespace jumelor {

class CodePage;

// Profiles (compared folded) of the accounts each merge looks for.
inline constexpr std::string_view StudentProfile = "ELEVE";
inline constexpr std::string_view TeacherProfile = "ENSEIGNANT";

// What a merge found, kept for the review list when asked for. Recording it changes nothing in the
// slots or the merged lines.
struct TMatchTrace {
  static constexpr std::uint32_t None = 0xFFFFFFFF;
  struct Link {
    std::uint32_t Student;  // row of the student export whose account holds the link
    std::uint32_t Target;   // the ENT row the identifier lookup found, or None
    std::uint8_t Column;    // 0..3 for ENT columns 5..8
    std::uint8_t Guardian;  // 1..5: the guardian whose slot it was written to; 0: none
  };

  bool WithLinks = false;  // asked by the caller: record Links too (students only)
  bool Recorded = false;   // set by the merge
  // Per row of the export: the ENT row whose identifier the merge wrote into its slot, or None.
  std::vector<std::uint32_t> Account;
  // The ENT rows of the merge's profile, in file order: every account a row could have matched.
  std::vector<std::uint32_t> Profiled;
  // For every account of the profile whose names (folded) repeat an earlier one's: that earlier
  // first account's ENT row, then its own; in the file order of the later.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Homonyms;
  // Every non-empty link of every matched student's account, in the order the merge follows them
  // (students in order, then columns 5..8): a later link to the same guardian replaced an earlier one.
  std::vector<Link> Links;
};

// The indexes of an ENT table that one kind of merge reads (the accounts of its profile by their names;
// for the students also every row by its identifier), built ahead of the merge: a front end that knows
// which merge comes can make them while the export is still loading. They read the table in place: valid
// while it does not change, and for the code page they were made with.
class TEntIndexes {
public:
  virtual ~TEntIndexes() = default;
  const CodePage* Cp() const noexcept { return cp_; }
  // Whether these indexes still serve a merge of `students` over `ent`: the same table, whose identifiers
  // are where they were (a student merge also needs the code page they were made with).
  bool Serve(const TColumnTable& ent, bool students) const noexcept;

protected:
  TEntIndexes(const TColumnTable& ent, bool students, const CodePage* cp);

private:
  const TColumnTable& ent_;
  bool students_;
  const CodePage* cp_;  // what a student merge's identifiers are compared by
  std::size_t rows_;
  const char* firstId_;  // where row 0's identifier lay when they were made
};

// The indexes a merge of students (or of teachers) reads in `ent`. Throws std::invalid_argument as the
// matching does when the table lacks lists or its lists differ in length.
std::unique_ptr<const TEntIndexes> IndexEnt(const TColumnTable& ent, bool students, const CodePage& cp);

// For each student row: the first ENT row with profile ELEVE and the student's names gives slot 14
// (its column 1, shared, not copied); then each of that account's links 5..8, in order, is looked up
// in ENT column 1 (first row equal under cp.SameText) and, if that account's names are guardian n's
// (the first of 1..5 that fits), its column 1 goes to slot 14+n, a later link replacing an earlier one.
// Time proportional to the rows of both tables. Answers how many student rows found their account.
// Throws std::invalid_argument, before changing anything, when a table lacks lists or its lists
// differ in length.
// With `trace`, also records there what it found. With `ready` indexes that serve this merge, reads
// them instead of making its own.
std::size_t MatchStudents(TColumnTable& students, const TColumnTable& ent, const CodePage& cp,
                          TMatchTrace* trace = nullptr, const TEntIndexes* ready = nullptr);
// For each teacher row: the first ENT row with profile ENSEIGNANT and the teacher's names gives slot 3.
// Same guarantees as MatchStudents.
std::size_t MatchTeachers(TColumnTable& teachers, const TColumnTable& ent, TMatchTrace* trace = nullptr,
                          const TEntIndexes* ready = nullptr);

// The trace of the same matching, without writing any slot: for a merge run some other way.
TMatchTrace TraceStudents(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp,
                          bool withLinks);
TMatchTrace TraceTeachers(const TColumnTable& teachers, const TColumnTable& ent);

// The rows of `table`, once it is checked to have `lists` lists of one length. Throws
// std::invalid_argument naming `what` otherwise, or when it holds 2^32 - 1 rows or more: a table the
// merge could only half process (a list index error in the middle of a run would leave some slots
// written and others not) is refused before anything is written.
std::size_t CheckedRows(const TColumnTable& table, int lists, const char* what);

// The header, then one line per row in table order, values joined by ";" with no quoting:
// students: 14, 1, 2, 3, then for each guardian n its last name, first name and slot 14+n;
// teachers: 3, 1, 2. All lines share one block of text.
TStringList BuildStudentLines(const TColumnTable& students);
TStringList BuildTeacherLines(const TColumnTable& teachers);

// The same bytes as the saved lines of BuildStudentLines (`students`) or BuildTeacherLines, handed
// over a piece at a time, each of at most `pieceSize` bytes (more only for a row longer than that), so
// that a merged file is written without the whole of it in memory: a run of pieces for each core is
// made at once, then given one after the other. Next answers each
// following piece, valid until the next call, and an empty one once all are given. The table is read
// as it stands at each call: it must outlive the pieces, unchanged. Throws std::invalid_argument as the
// builders do.
class TMergedPieces {
public:
  static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
  TMergedPieces(const TColumnTable& table, bool students, std::size_t pieceSize = kPieceSize);
  std::string_view Next();

private:
  void MakeBatch();
  void Fill(std::size_t worker, std::size_t from, std::size_t to);

  std::vector<TEntries> fields_;
  std::string_view header_;
  std::string headerLine_;
  std::size_t pieceSize_;
  std::size_t rowsPerPiece_ = 1;
  std::size_t next_ = 0;  // the first row not yet made into a piece
  bool headerGiven_ = false;
  // The pieces of the last batch, each core's run of rows in pieces of its own, given in order.
  std::vector<std::vector<std::string>> work_;
  std::vector<std::vector<std::size_t>> sizes_;
  std::vector<std::string_view> ready_;
  std::size_t given_ = 0;
};

}  // namespace jumelor
