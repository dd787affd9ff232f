#include "merge/slots.h"

#include <stdexcept>
#include <utility>

namespace jumelor {

TResultSlots::TResultSlots(std::size_t rows, bool students) : students_(students), rows_(rows) {}

void TResultSlots::Write(TMatch latest) {
  if (latest.Rows() != rows_ || latest.Students() != students_)
    throw std::invalid_argument("la correspondance ne vaut pas pour cet export");
  // The match before it is now only what it left: the slots it filled, over those before it.
  if (hasLatest_) Flatten();
  latest_ = std::move(latest);
  hasLatest_ = true;
}

void TResultSlots::Flatten() {
  const int width = Width();
  std::vector<std::uint32_t> slots(rows_ * static_cast<std::size_t>(width));
  bool any = false;
  for (std::size_t r = 0; r < rows_; ++r)
    for (int k = 0; k < width; ++k) {
      const std::uint32_t e = Slot(r, k);
      slots[r * static_cast<std::size_t>(width) + static_cast<std::size_t>(k)] = e;
      any = any || e != kNoRow;
    }
  earlier_ = any ? std::move(slots) : std::vector<std::uint32_t>();
  hasLatest_ = false;
  latest_ = TMatch();
}

void TResultSlots::Carry(const TColumnTable& ent) {
  if (hasLatest_) Flatten();
  if (earlier_.empty()) return;
  const int width = Width();
  const TColumnView id = ent.View(EntId);
  std::vector<TStringList> carried(static_cast<std::size_t>(width));
  for (int k = 0; k < width; ++k) {
    TStringList& list = carried[static_cast<std::size_t>(k)];
    list.AddEmpty(rows_);
    for (std::size_t r = 0; r < rows_; ++r) {
      std::uint32_t& e = earlier_[r * static_cast<std::size_t>(width) + static_cast<std::size_t>(k)];
      if (e == kNoRow) continue;
      list.Put(r, e == kCarried ? Carried(r, k) : id[e]);
      e = kCarried;
    }
  }
  carried_ = std::move(carried);
}

}  // namespace jumelor
