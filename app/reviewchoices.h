// The dialog "Lignes à vérifier": the review list's lines as a person reads them before the merged file is
// written, each proposal with a box "Accepter", unchecked at first. The choices are checked here, as they
// are made: one account is never accepted for two rows, nor for a row while another row holds it. The
// views only show the items and pass the person's clicks on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "load/tables.h"
#include "merge/match.h"
#include "merge/reviewread.h"

namespace jumelor {

class CodePage;

class TReviewChoices {
public:
  // One line of the list, its texts in UTF-8 as the dialog shows them.
  struct TItem {
    TListLine Line;         // as the list writes it, in the code page
    bool Acceptable = false;  // a proposal: the item has a box
    bool Accepted = false;
    std::string ExportLine;  // "5"
    std::string Person;      // "PETIT Lucas", a guardian's line adding "responsable 1 : PETIT Nicolas"
    std::string Births;      // "05/01/2011 (ENT : 05/01/2011)", or empty when none is known
    std::string Account;     // "lucas.petit2 : PETIT Lucas", or empty
    std::string Motif, Reason, Certainty;
    bool SameBirth = false;  // the account's known birth date is the person's
  };

  // The items of `lines` (a review list read back) for the answer `match` of `pronote` against `ent`;
  // the ENT's birth dates shown when the table gives them.
  TReviewChoices(std::vector<TListLine> lines, const TMatch& match, const TColumnTable& pronote,
                 const TColumnTable& ent, const CodePage& cp);

  const std::vector<TItem>& Items() const noexcept { return items_; }
  // Whether some item has a box: without one the dialog has nothing to ask.
  bool AnyProposal() const noexcept;
  // Whether the ENT gives its accounts' birth dates: the button that accepts those of the person's
  // birth date is then offered.
  bool WithBirthDates() const noexcept { return withBirth_; }

  // Checks or unchecks item i. Checking is refused, the item left unchecked, when the choices would then
  // give one account to two rows or take a guardian's account from where it is; the answer says why, in
  // French, naming the row that holds the account.
  std::optional<std::string> Toggle(std::size_t i);
  // Checks every unchecked proposal whose account carries the person's birth date and that can be
  // checked; answers how many were.
  std::size_t AcceptSameBirth();
  // How many proposals are accepted, as the dialog says it: "2 comptes acceptés sur 11 proposés".
  std::string Summary() const;

  // The lines, their last column "oui" for the accepted ones: what is written into the answer, and into
  // the list beside the merged file.
  std::vector<TListLine> Lines() const;

private:
  std::optional<std::string> Refusal() const;

  std::vector<TItem> items_;
  const TMatch& match_;
  const TColumnTable& pronote_;
  const TColumnTable& ent_;
  const CodePage& cp_;
  bool withBirth_ = false;
};

}  // namespace jumelor
