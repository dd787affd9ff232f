// The working state of one input: its lines, the located columns and the column table the merges read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/prefetch.h"
#include "load/columns.h"
#include "text/stringlist.h"

namespace jumelor {

// One list of a table as the merges read it: a text by row, and hints to have rows far ahead brought
// near. How the list keeps its entries is its own affair. Valid while the list does not change.
class TColumnView {
public:
  TColumnView() = default;
  explicit TColumnView(const TStringList& list) noexcept : entries_(list.Entries()) {}
  std::size_t size() const noexcept { return entries_.size(); }
  [[gnu::always_inline]] std::string_view operator[](std::size_t row) const noexcept { return entries_[row]; }
  // Whether row's text is empty, told without reading its bytes where the list can.
  [[gnu::always_inline]] bool IsEmpty(std::size_t row) const noexcept { return entries_.IsEmpty(row); }
  // Whether some row's text is not empty.
  bool AnyText() const noexcept {
    if (entries_.NoneKept()) return false;
    for (std::size_t r = 0; r < entries_.size(); ++r)
      if (!entries_.IsEmpty(r)) return true;
    return false;
  }
  // A big table lies far beyond the caches: a loop asks for the entry of a row some rows ahead, then,
  // once that is in, for its bytes.
  [[gnu::always_inline]] void PrefetchEntry(std::size_t row) const noexcept {
    Prefetch(entries_.Address(row));
    Prefetch(entries_.LineAddress(row));
  }
  [[gnu::always_inline]] void PrefetchText(std::size_t row) const noexcept { Prefetch(entries_.Start(row)); }
  // Where row's text starts (null when empty): tells whether a table was changed since.
  const char* Start(std::size_t row) const noexcept { return entries_.Start(row); }

private:
  TEntries entries_;
};

// Lists numbered from 1, all of one length (the rows).
class TColumnTable {
public:
  explicit TColumnTable(int lists = 0) : lists_(static_cast<std::size_t>(lists)) {}
  int Lists() const noexcept { return static_cast<int>(lists_.size()); }
  // List k, 1 <= k <= Lists().
  TStringList& operator[](int k) { return lists_.at(static_cast<std::size_t>(k - 1)); }
  const TStringList& operator[](int k) const { return lists_.at(static_cast<std::size_t>(k - 1)); }
  // List k read in place, 1 <= k <= Lists().
  TColumnView View(int k) const { return TColumnView((*this)[k]); }
  // Rows, the common length of the lists (0 without lists).
  std::size_t Rows() const noexcept { return lists_.empty() ? 0 : lists_.front().Count(); }
  void Clear() noexcept {
    for (auto& l : lists_) l.Clear();
  }
  bool operator==(const TColumnTable&) const = default;

private:
  std::vector<TStringList> lists_;
};

// Column index k (1-based) is the 0-based field position feeding list k.
class TColumnIndex {
public:
  explicit TColumnIndex(int fields = 0) : index_(static_cast<std::size_t>(fields), 0) {}
  int Fields() const noexcept { return static_cast<int>(index_.size()); }
  std::int32_t& operator[](int k) { return index_.at(static_cast<std::size_t>(k - 1)); }
  std::int32_t operator[](int k) const { return index_.at(static_cast<std::size_t>(k - 1)); }
  bool operator==(const TColumnIndex&) const = default;

private:
  std::vector<std::int32_t> index_;
};

// What distinguishes the three inputs.
struct TInputDef {
  int N;                           // configured fields; field N is optional in data lines
  int M;                           // lists of the column table: the N, then the Extra
  std::string_view NotFoundText;   // " non trouvé dans le fichier ..."
  std::string_view FieldFileName;  // the field-name file named in messages
  // How messages point the user to this input: what its file is, the window's button that loads it,
  // and jumelor-cli's option.
  std::string_view Resembles;      // "ressemble au fichier des identifiants ENT"
  std::string_view Button;         // the load button's caption
  std::string_view Option;         // "--ent"
  std::string_view Named;          // "le fichier des identifiants ENT": the file in a sentence
  // Fields configured after the N, lists N+1..N+Extra: read only when the field-name file names them
  // and the header holds them, empty otherwise, without a word; the merges never read them.
  int Extra = 0;
};

inline constexpr TInputDef EntInput{EntFields,
                                     EntLists + EntExtra,
                                     " non trouvé dans le fichier des identifiants.",
                                     "noms_champs_ent.txt",
                                     "ressemble au fichier des identifiants ENT",
                                     "Charger le fichier des identifiants ENT: ENT-Identifiants-xxxxxxx.csv",
                                     "--ent",
                                     "le fichier des identifiants ENT",
                                     EntExtra};
inline constexpr TInputDef StudentInput{StudentFields,
                                         StudentFields,
                                         " non trouvé dans le fichier pronote.",
                                         "noms_champs_pronote.txt",
                                         "ressemble à l'export des élèves de Pronote",
                                         "Charger le fichier EXP_ELEVE.txt issu de Pronote",
                                         "--eleves",
                                         "l'export des élèves"};
inline constexpr TInputDef TeacherInput{TeacherFields,
                                         TeacherFields,
                                         " non trouvé dans le fichier pronote prof.",
                                         "noms_champs_pronote_profs.txt",
                                         "ressemble à l'export des professeurs de Pronote",
                                         "Charger le fichier EXP_PROFESSEUR.txt issu de Pronote",
                                         "--profs",
                                         "l'export des professeurs"};

// What a load keeps of its file's lines: how many there are. Nothing reads more of them once the
// configured fields are in the column table (its rows are the count less the header).
class TLoadedLines {
public:
  std::size_t Count() const noexcept { return count_; }
  bool Empty() const noexcept { return count_ == 0; }
  void SetCount(std::size_t count) noexcept { count_ = count; }
  void Clear() noexcept { count_ = 0; }
  bool operator==(const TLoadedLines&) const = default;

private:
  std::size_t count_ = 0;
};

struct TInputState {
  explicit TInputState(const TInputDef& def) : Def(def), ColumnIndex(def.N), Columns(def.M) {}
  const TInputDef& Def;
  std::string FileName;
  TStringList FieldNames;  // folded and trimmed at start-up
  TLoadedLines Lines;
  TColumnIndex ColumnIndex;
  TColumnTable Columns;
  bool Loaded = false;
};

}  // namespace jumelor
