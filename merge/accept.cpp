#include "merge/accept.h"

#include <map>
#include <memory>

#include "merge/index.h"
#include "text/codepage.h"

namespace jumelor {

namespace {

// An account as a sentence names it: its identifier and line of the ENT file.
std::string AccountText(const TColumnView& id, std::uint32_t e, const CodePage& cp) {
  const std::string_view text = id[e];
  return (text.empty() ? std::string("sans identifiant") : cp.ForMessage(text)) + " (ligne " +
         std::to_string(e + 2) + " du fichier ENT)";
}

std::string RowText(std::size_t row) { return "ligne " + std::to_string(row + 2) + " de l'export"; }

}  // namespace

std::optional<TRefusedAcceptance> Accept(TMatch& match, std::span<const TAcceptance> accepted,
                                         const TColumnTable& pronote, const TColumnTable& ent, const CodePage& cp) {
  const bool students = match.Students();
  if (match.Rows() != pronote.Rows()) throw std::invalid_argument("la correspondance ne vaut pas pour cet export");
  const TColumnView id = ent.View(EntId);
  const auto refuse = [](std::size_t i, std::string reason) {
    return std::optional<TRefusedAcceptance>(TRefusedAcceptance{i, std::move(reason)});
  };
  // Which row holds each account once every acceptance is written: the answer's own, then the accepted.
  std::map<std::uint32_t, std::uint32_t> holder;
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const TAcceptance& a = accepted[i];
    if (a.Row >= match.Rows()) return refuse(i, "la " + RowText(a.Row) + " n'existe pas");
    if (a.Account >= ent.Rows()) return refuse(i, "la ligne " + std::to_string(a.Account + 2) + " du fichier ENT n'existe pas");
    if (a.Guardian < 0 || a.Guardian > (students ? Guardians : 0))
      return refuse(i, "le responsable " + std::to_string(a.Guardian) + " n'existe pas");
    if (a.Guardian != 0) continue;
    const auto [at, added] = holder.emplace(a.Account, a.Row);
    if (!added && at->second != a.Row)
      return refuse(i, "le compte " + AccountText(id, a.Account, cp) + " est accepté aussi pour la " + RowText(at->second));
  }
  // The rows that hold an accepted account now, found in one pass: a row giving its account up for
  // another accepted one no longer holds it.
  std::map<std::uint32_t, std::uint32_t> givenUp;  // row -> the account it takes instead
  for (const TAcceptance& a : accepted)
    if (a.Guardian == 0) givenUp[a.Row] = a.Account;
  for (std::size_t r = 0; r < match.Rows(); ++r) {
    const std::uint32_t e = match.Account(r);
    if (e == kNoRow) continue;
    const auto wanted = holder.find(e);
    if (wanted == holder.end() || wanted->second == r) continue;
    const auto other = givenUp.find(static_cast<std::uint32_t>(r));
    if (other != givenUp.end() && other->second != e) continue;
    for (std::size_t i = 0; i < accepted.size(); ++i)
      if (accepted[i].Guardian == 0 && accepted[i].Account == e)
        return refuse(i, "le compte " + AccountText(id, e, cp) + " est déjà celui de la " + RowText(r));
  }

  TMatch amended = match;
  std::unique_ptr<TIdLookup> ids;
  TColumnView guardianFirst[Guardians], guardianLast[Guardians];
  if (students)
    for (int n = 1; n <= Guardians; ++n) {
      guardianFirst[n - 1] = pronote.View(GuardianFirst(n));
      guardianLast[n - 1] = pronote.View(GuardianLast(n));
    }
  const TColumnView entFirst = ent.View(EntFirst), entLast = ent.View(EntLast);
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    const TAcceptance& a = accepted[i];
    if (a.Guardian == 0) {
      amended.SetAccount(a.Row, a.Account);
      if (!students) continue;
      // The links as the merge found them, when it looked the account's up; otherwise looked up now.
      const auto* found = match.Linked ? match.Linked->Of(a.Account) : nullptr;
      if (found == nullptr && !ids) ids = std::make_unique<TIdLookup>(ent, cp);
      for (int k = 0; k < EntLinks; ++k) {
        const std::string_view v = ent.View(EntFirstLink + k)[a.Account];
        const std::uint32_t g = found != nullptr ? (*found)[static_cast<std::size_t>(k)] : v.empty() ? kEmptyLink : ids->Find(v);
        const std::uint8_t n = g < kEmptyLink ? GuardianOf(entFirst, entLast, g, guardianFirst, guardianLast, a.Row) : 0;
        amended.SetLink(a.Row, k, {g, n});
      }
      continue;
    }
    int link = -1;
    for (int k = 0; k < EntLinks && link < 0; ++k)
      if (amended.Link(a.Row, k).Target == a.Account) link = k;
    if (link < 0)
      return refuse(i, "le compte " + AccountText(id, a.Account, cp) + " n'est pas rattaché au compte de l'élève de la " +
                           RowText(a.Row));
    if (const int now = amended.Link(a.Row, link).Guardian; now != 0 && now != a.Guardian)
      return refuse(i, "le compte " + AccountText(id, a.Account, cp) + " est déjà celui du responsable " +
                           std::to_string(now) + " de la " + RowText(a.Row));
    amended.SetLink(a.Row, link, {a.Account, static_cast<std::uint8_t>(a.Guardian)});
  }
  match = std::move(amended);
  return std::nullopt;
}

}  // namespace jumelor
