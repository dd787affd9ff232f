#include "app/reviewchoices.h"

#include "merge/dates.h"
#include "merge/merge.h"
#include "text/codepage.h"

namespace jumelor {

TReviewChoices::TReviewChoices(std::vector<TListLine> lines, const TMatch& match, const TColumnTable& pronote,
                               const TColumnTable& ent, const CodePage& cp)
    : match_(match), pronote_(pronote), ent_(ent), cp_(cp) {
  const bool students = match.Students();
  withBirth_ = students && EntHasBirthDates(ent);
  const auto utf8 = [&cp](std::string_view data) { return cp.ForMessage(data); };
  for (TListLine& l : lines) {
    TItem item;
    const TAcceptable kind = AcceptableMotif(l.Motif, cp);
    const std::optional<std::size_t> line = ListNumber(l.Row), entLine = ListNumber(l.AccountLine);
    item.Acceptable = kind != TAcceptable::No && entLine && l.Code != "AUCUN";
    // A line naming the account the row already has only informs (the homonym the merge took, the
    // account of another birth date): accepting it would change nothing.
    if (kind == TAcceptable::Account && item.Acceptable && line && *line >= 2 && *line - 2 < match.Rows() &&
        *entLine >= 2 && match.Account(*line - 2) == *entLine - 2)
      item.Acceptable = false;
    item.ExportLine = utf8(l.Row);
    item.Person = utf8(l.Last) + " " + utf8(l.First);
    if (!l.Guardian.empty())
      item.Person += ", responsable " + utf8(l.Guardian) + " : " + utf8(l.GuardianLast) + " " + utf8(l.GuardianFirst);
    if (!l.Account.empty() || entLine)
      item.Account = (l.Account.empty() ? std::string("(sans identifiant)") : utf8(l.Account)) + " : " +
                     utf8(l.AccountLast) + " " + utf8(l.AccountFirst);
    // The birth dates beside each other: the person's, and the account's where the ENT gives it.
    if (students && line && *line >= 2 && *line - 2 < pronote.Rows() && l.Guardian.empty()) {
      const std::string_view born = pronote[StuBirth].Get(*line - 2);
      item.Births = utf8(born);
      if (withBirth_ && entLine && *entLine >= 2 && *entLine - 2 < ent.Rows()) {
        const std::string_view entBorn = ent[EntBirth].Get(*entLine - 2);
        item.Births += " (ENT : " + (entBorn.empty() ? std::string("inconnue") : utf8(entBorn)) + ")";
        item.SameBirth = ReadDate(born) != 0 && ReadDate(born) == ReadDate(entBorn);
      }
    }
    item.Motif = utf8(l.Motif);
    item.Reason = utf8(l.Reason);
    item.Certainty = utf8(l.Certainty);
    item.Accepted = false;
    l.Accept.clear();
    item.Line = std::move(l);
    items_.push_back(std::move(item));
  }
}

bool TReviewChoices::AnyProposal() const noexcept {
  for (const TItem& item : items_)
    if (item.Acceptable) return true;
  return false;
}

std::optional<std::string> TReviewChoices::Refusal() const {
  TMatch scratch = match_;
  if (const auto refused = AcceptMarked(Lines(), scratch, pronote_, ent_, cp_)) return refused;
  return std::nullopt;
}

std::optional<std::string> TReviewChoices::Toggle(std::size_t i) {
  TItem& item = items_.at(i);
  if (!item.Acceptable) return std::nullopt;
  item.Accepted = !item.Accepted;
  if (!item.Accepted) return std::nullopt;
  if (auto refused = Refusal()) {
    item.Accepted = false;
    // The reason without the list's line ("ligne N : "): the dialog shows the line itself.
    const std::size_t colon = refused->find(" : ");
    return colon == std::string::npos ? *refused : refused->substr(colon + 3);
  }
  return std::nullopt;
}

std::size_t TReviewChoices::AcceptSameBirth() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].Acceptable || items_[i].Accepted || !items_[i].SameBirth) continue;
    if (!Toggle(i)) ++n;
  }
  return n;
}

std::string TReviewChoices::Summary() const {
  std::size_t proposed = 0, accepted = 0;
  for (const TItem& item : items_) {
    proposed += item.Acceptable ? 1 : 0;
    accepted += item.Accepted ? 1 : 0;
  }
  // French counts 0 and 1 in the singular.
  const auto plural = [](std::size_t n) { return n > 1 ? "s" : ""; };
  return std::to_string(accepted) + " compte" + plural(accepted) + " accepté" + plural(accepted) + " sur " +
         std::to_string(proposed) + " proposé" + plural(proposed);
}

std::vector<TListLine> TReviewChoices::Lines() const {
  std::vector<TListLine> lines;
  lines.reserve(items_.size());
  for (const TItem& item : items_) {
    lines.push_back(item.Line);
    lines.back().Accept = item.Accepted ? "oui" : "";
  }
  return lines;
}

}  // namespace jumelor
