// The identifiers the merged file gives each export row: for the person (slot 0) and, for a student,
// guardians 1..5 (slots 1..5). A merge writes what it finds and leaves the rest as earlier merges left it:
// a run after another ENT file was loaded keeps, for a row or a guardian it no longer finds, the identifier
// an earlier run wrote; loading the export again clears them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "load/tables.h"
#include "merge/match.h"
#include "text/stringlist.h"

namespace jumelor {

class TResultSlots {
public:
  // What slot k of a row refers to besides ENT rows: a text kept from an ENT table loaded before.
  static constexpr std::uint32_t kCarried = 0xFFFFFFFD;

  TResultSlots() = default;
  // The slots of a freshly loaded export: `rows` rows, every slot empty.
  TResultSlots(std::size_t rows, bool students);

  bool Students() const noexcept { return students_; }
  std::size_t Rows() const noexcept { return rows_; }
  int Width() const noexcept { return students_ ? 1 + Guardians : 1; }

  // The latest match, against the ENT table as it stands, written over what earlier ones left. Throws
  // std::invalid_argument when it is not a match of this export.
  void Write(TMatch latest);
  // The latest match, if any since the last load of either table; to amend, with a person's confirmations.
  const TMatch* Latest() const noexcept { return hasLatest_ ? &latest_ : nullptr; }
  TMatch* Latest() noexcept { return hasLatest_ ? &latest_ : nullptr; }
  // Every identifier the slots hold becomes a text of their own: for when the ENT table they point into
  // is about to change.
  void Carry(const TColumnTable& ent);

  // Slot k of `row`: an ENT row, kCarried (its text is Carried(row, k)) or kNoRow.
  std::uint32_t Slot(std::size_t row, int k) const noexcept {
    if (hasLatest_) {
      const std::uint32_t e = k == 0 ? latest_.Account(row) : latest_.Guardian(row, k);
      if (e != kNoRow) return e;
    }
    return earlier_.empty() ? kNoRow : earlier_[row * static_cast<std::size_t>(Width()) + static_cast<std::size_t>(k)];
  }
  // Every slot of `row` at once: out[0..Width()).
  void SlotsOf(std::size_t row, std::uint32_t* out) const noexcept {
    const int width = Width();
    for (int k = 0; k < width; ++k) out[k] = kNoRow;
    if (hasLatest_) {
      out[0] = latest_.Account(row);
      if (students_)
        for (int k = 0; k < EntLinks; ++k)
          if (const TLinkFound l = latest_.Link(row, k); l.Guardian != 0) out[l.Guardian] = l.Target;
    }
    if (earlier_.empty()) return;
    const std::uint32_t* before = earlier_.data() + row * static_cast<std::size_t>(width);
    for (int k = 0; k < width; ++k)
      if (out[k] == kNoRow) out[k] = before[k];
  }
  std::string_view Carried(std::size_t row, int k) const { return carried_[static_cast<std::size_t>(k)][row]; }
  // The text of slot k of `row`, given the ENT table's identifiers.
  std::string_view Text(std::size_t row, int k, const TColumnView& entId) const {
    const std::uint32_t e = Slot(row, k);
    return e == kNoRow ? std::string_view() : e == kCarried ? Carried(row, k) : entId[e];
  }

private:
  // The latest match's slots over the earlier ones, as the earlier slots of the next.
  void Flatten();

  bool students_ = false;
  std::size_t rows_ = 0;
  bool hasLatest_ = false;
  TMatch latest_;
  // rows x Width(): an ENT row, kCarried or kNoRow; empty while every slot is.
  std::vector<std::uint32_t> earlier_;
  std::vector<TStringList> carried_;  // one per slot, when any text was carried
};

}  // namespace jumelor
