#include "merge/reviewread.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "text/codepage.h"
#include "text/fields.h"

namespace jumelor {

namespace {

// The records of a text of separated values: fields between the separator, each either plain (quotes
// mean nothing inside it) or between double quotes (where "" is one quote, and separators and line
// breaks are part of the field). Records end at CR LF, CR or LF outside quotes.
class TRecords {
public:
  TRecords(std::string_view text, char separator) : text_(text), separator_(separator) {}

  // The next record's fields, false at the end; `line` is the 1-based line it starts on.
  bool Next(std::vector<std::string>& fields, std::size_t& line) {
    fields.clear();
    if (at_ >= text_.size()) return false;
    line = line_;
    for (;;) {
      std::string field;
      if (at_ < text_.size() && text_[at_] == '"') {
        ++at_;
        for (; at_ < text_.size(); ++at_) {
          const char c = text_[at_];
          if (c == '"') {
            if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
              field += '"';
              ++at_;
              continue;
            }
            ++at_;
            break;
          }
          if (c == '\n' || (c == '\r' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '\n'))) ++line_;
          field += c;
        }
      }
      // What follows a closing quote up to the separator belongs to the field too, as a spreadsheet reads it.
      while (at_ < text_.size() && text_[at_] != separator_ && text_[at_] != '\r' && text_[at_] != '\n')
        field += text_[at_++];
      fields.push_back(std::move(field));
      if (at_ < text_.size() && text_[at_] == separator_) {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '\r') ++at_;
      if (at_ < text_.size() && text_[at_] == '\n') ++at_;
      ++line_;
      return true;
    }
  }

private:
  std::string_view text_;
  char separator_;
  std::size_t at_ = 0, line_ = 1;
};

// The list's columns, by the names of its header.
struct TColumnName {
  std::string_view Name;
  std::string TListLine::*Field;
  bool Required;
};
const TColumnName kColumns[] = {
    {"ligne", &TListLine::Row, true},
    {"nom", &TListLine::Last, true},
    {"prenom", &TListLine::First, true},
    {"motif", &TListLine::Motif, true},
    {"responsable", &TListLine::Guardian, false},
    {"nom_responsable", &TListLine::GuardianLast, false},
    {"prenom_responsable", &TListLine::GuardianFirst, false},
    {"code", &TListLine::Code, true},
    {"compte_ENT", &TListLine::Account, true},
    {"ligne_ENT", &TListLine::AccountLine, true},
    {"nom_ENT", &TListLine::AccountLast, false},
    {"prenom_ENT", &TListLine::AccountFirst, false},
    {"raison", &TListLine::Reason, false},
    {"autres_comptes_ENT", &TListLine::Others, false},
    {"certitude", &TListLine::Certainty, false},
    {"accepter", &TListLine::Accept, true},
};

}  // namespace

std::optional<std::size_t> ListNumber(std::string_view text) {
  std::size_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

TListRead ReadReviewList(std::string_view text) {
  TListRead read;
  // A mark of UTF-8 a spreadsheet may have put first.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  const char separator = first.find(kFieldSeparator) != std::string_view::npos ? kFieldSeparator
                         : first.find('\t') != std::string_view::npos         ? '\t'
                                                                               : ',';
  TRecords records(text, separator);
  std::vector<std::string> fields;
  std::size_t line = 0;
  if (!records.Next(fields, line)) {
    read.Error = "le fichier est vide : ce n'est pas une liste à vérifier de Jumelor";
    return read;
  }
  std::vector<int> at(std::size(kColumns), -1);
  for (std::size_t f = 0; f < fields.size(); ++f)
    for (std::size_t c = 0; c < std::size(kColumns); ++c)
      if (FoldedEqual(Trim(fields[f]), kColumns[c].Name) && at[c] < 0) at[c] = static_cast<int>(f);
  for (std::size_t c = 0; c < std::size(kColumns); ++c)
    if (kColumns[c].Required && at[c] < 0) {
      read.Error = "la première ligne ne nomme pas la colonne « " + std::string(kColumns[c].Name) +
                   " » : ce n'est pas une liste à vérifier de Jumelor";
      read.ErrorLine = 1;
      return read;
    }
  while (records.Next(fields, line)) {
    if (fields.size() == 1 && Trim(fields[0]).empty()) continue;  // an empty line
    TListLine l;
    l.Line = line;
    for (std::size_t c = 0; c < std::size(kColumns); ++c)
      if (at[c] >= 0 && static_cast<std::size_t>(at[c]) < fields.size())
        l.*kColumns[c].Field = std::string(Trim(fields[static_cast<std::size_t>(at[c])]));
    read.Lines.push_back(std::move(l));
  }
  return read;
}

namespace {

bool Marked(const TListLine& l) { return FoldedEqual(l.Accept, "OUI"); }

bool SameProposal(const TListLine& a, const TListLine& b) {
  return a.Row == b.Row && a.Motif == b.Motif && a.Guardian == b.Guardian && a.AccountLine == b.AccountLine;
}

}  // namespace

std::string MarkAccepted(std::string_view text, const std::vector<TListLine>& accepted) {
  std::vector<const TListLine*> marked;
  for (const TListLine& l : accepted)
    if (Marked(l)) marked.push_back(&l);
  if (marked.empty()) return std::string(text);
  const TListRead read = ReadReviewList(text);
  // The list's own lines, one record a line: each marked one gets "oui" before its line break.
  std::string out;
  out.reserve(text.size() + 4 * marked.size());
  std::size_t at = 0, line = 1, next = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(at, end - at));
    while (next < read.Lines.size() && read.Lines[next].Line < line) ++next;
    if (next < read.Lines.size() && read.Lines[next].Line == line)
      for (const TListLine* m : marked)
        if (SameProposal(*m, read.Lines[next])) {
          out += "oui";
          break;
        }
    std::size_t after = end;
    if (after < text.size() && text[after] == '\r') ++after;
    if (after < text.size() && text[after] == '\n') ++after;
    out.append(text.substr(end, after - end));
    at = after;
    ++line;
  }
  return out;
}

TAcceptable AcceptableMotif(std::string_view motif, const CodePage& cp) {
  for (const char* m : {"sans compte ENT", "plusieurs comptes ENT", "compte ENT d'une autre date de naissance"})
    if (motif == cp.FromUtf8(m)) return TAcceptable::Account;
  if (motif == cp.FromUtf8("responsable sans identifiant")) return TAcceptable::Guardian;
  return TAcceptable::No;
}

std::optional<std::string> AcceptMarked(const std::vector<TListLine>& lines, TMatch& match,
                                        const TColumnTable& pronote, const TColumnTable& ent, const CodePage& cp) {
  const bool students = match.Students();
  std::vector<TAcceptance> accepted;
  std::vector<std::size_t> from;  // the list's line of each acceptance
  const auto shown = [&cp](std::string_view data) { return "« " + cp.ForMessage(data) + " »"; };
  for (const TListLine& l : lines) {
    const std::string where = "ligne " + std::to_string(l.Line) + " : ";
    if (l.Accept.empty() || FoldedEqual(l.Accept, "NON")) continue;
    if (!Marked(l))
      return where + "la colonne accepter porte " + shown(l.Accept) + " ; écrivez oui, ou laissez-la vide.";
    const TAcceptable kind = AcceptableMotif(l.Motif, cp);
    const std::optional<std::size_t> line = ListNumber(l.Row), entLine = ListNumber(l.AccountLine);
    if (kind == TAcceptable::No || !entLine || l.Code == "AUCUN")
      return where + "elle ne propose aucun compte à accepter (" + shown(l.Motif) + ").";
    if (!line || *line < 2 || *line - 2 >= pronote.Rows())
      return where + "la ligne " + cp.ForMessage(l.Row) + " de l'export n'existe pas (l'export a " +
             std::to_string(pronote.Rows() + 1) + " lignes).";
    const std::size_t row = *line - 2;
    const int lastList = students ? StuLast : TeaLast, firstList = students ? StuFirst : TeaFirst;
    if (pronote[lastList].Get(row) != l.Last || pronote[firstList].Get(row) != l.First)
      return where + "la ligne " + std::to_string(*line) + " de l'export porte maintenant " +
             shown(std::string(pronote[lastList].Get(row)) + " " + std::string(pronote[firstList].Get(row))) +
             ", et non " + shown(l.Last + " " + l.First) + ".";
    int guardian = 0;
    if (kind == TAcceptable::Guardian) {
      const std::optional<std::size_t> n = ListNumber(l.Guardian);
      if (!students || !n || *n < 1 || *n > static_cast<std::size_t>(Guardians))
        return where + "le responsable " + shown(l.Guardian) + " n'existe pas.";
      guardian = static_cast<int>(*n);
      const std::string_view gl = pronote[GuardianLast(guardian)].Get(row), gf = pronote[GuardianFirst(guardian)].Get(row);
      if (gl != l.GuardianLast || gf != l.GuardianFirst)
        return where + "le responsable " + std::to_string(guardian) + " de la ligne " + std::to_string(*line) +
               " de l'export est maintenant " + shown(std::string(gl) + " " + std::string(gf)) + ", et non " +
               shown(l.GuardianLast + " " + l.GuardianFirst) + ".";
    }
    if (*entLine < 2 || *entLine - 2 >= ent.Rows())
      return where + "la ligne " + std::to_string(*entLine) + " du fichier ENT n'existe pas (le fichier ENT a " +
             std::to_string(ent.Rows() + 1) + " lignes).";
    const std::size_t account = *entLine - 2;
    if (ent[EntId].Get(account) != l.Account)
      return where + "la ligne " + std::to_string(*entLine) + " du fichier ENT porte maintenant le compte " +
             shown(ent[EntId].Get(account)) + ", et non " + shown(l.Account) + ".";
    accepted.push_back({static_cast<std::uint32_t>(row), guardian, static_cast<std::uint32_t>(account)});
    from.push_back(l.Line);
  }
  if (const auto refused = Accept(match, accepted, pronote, ent, cp))
    return "ligne " + std::to_string(from[refused->Index]) + " : " + refused->Reason + ".";
  return std::nullopt;
}

}  // namespace jumelor
