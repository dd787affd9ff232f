// A review list read back: the lines a person marked "oui" in its last column, in the window's dialog or
// in a spreadsheet (which may have saved it again with commas or tabs, quotes, another encoding), turned
// into acceptances of the answer after they are checked against the tables they speak of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "load/tables.h"
#include "merge/accept.h"
#include "merge/match.h"

namespace jumelor {

class CodePage;

// One line of the list, its texts as written (in the code page, blanks around them removed).
struct TListLine {
  std::size_t Line = 0;  // in the list's file, the header being line 1
  std::string Row, Last, First, Motif, Guardian, GuardianLast, GuardianFirst, Code, Account, AccountLine,
      AccountLast, AccountFirst, Reason, Others, Certainty, Accept;
};

struct TListRead {
  std::vector<TListLine> Lines;
  // Why the text is no review list (French, UTF-8), with the line it is about (0: the whole file).
  std::optional<std::string> Error;
  std::size_t ErrorLine = 0;
};

// Reads a review list's text, in the code page: a header naming the list's columns, then its lines;
// fields separated as the header is (";", or "," or a tab when a spreadsheet saved it so), each
// between double quotes or not.
TListRead ReadReviewList(std::string_view text);

// A number of the list (a line, a guardian) written in decimal digits alone, or nothing.
std::optional<std::size_t> ListNumber(std::string_view text);

// The review list `text` as written, each of its lines that `accepted` marks "oui" (the same export line,
// motif, guardian and ENT line) with "oui" in its last column: the trace of what a person accepted.
std::string MarkAccepted(std::string_view text, const std::vector<TListLine>& accepted);

// The motif of a line whose account a person may accept, and whose: the row's own (0) or a guardian's (1).
enum class TAcceptable { No, Account, Guardian };
TAcceptable AcceptableMotif(std::string_view motif, const CodePage& cp);

// What was marked "oui" (any letter case) in the lines, as acceptances of `match`, in the lines' order,
// each checked against the tables: the line's export row exists and still carries the line's names (the
// guardian's too), its ENT line exists and still carries the line's identifier, the line names an account
// a person may accept. Then written into `match` (merge/accept.h). On the first line that does not fit,
// answers its French message, naming the list's line and what differs, and `match` is as it was.
std::optional<std::string> AcceptMarked(const std::vector<TListLine>& lines, TMatch& match,
                                        const TColumnTable& pronote, const TColumnTable& ent, const CodePage& cp);

}  // namespace jumelor
