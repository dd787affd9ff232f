// Column tables written as rows of UTF-8 literals, brought into the code page under test.
#pragma once

#include <string>
#include <vector>

#include "load/tables.h"
#include "merge/match.h"
#include "merge/mergedfile.h"
#include "merge/slots.h"
#include "text/codepage.h"

namespace jumelor::test {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// A table of `lists` lists, one row per entry of `rows`; cells beyond a row's end are empty (so a
// Pronote row given only its names has empty result slots, as after a load).
inline TColumnTable MakeTable(int lists, const Rows& rows, const CodePage& cp) {
  TColumnTable t(lists);
  for (const Row& row : rows)
    for (int k = 1; k <= lists; ++k) {
      const auto i = static_cast<std::size_t>(k - 1);
      t[k].Add(i < row.size() ? cp.FromUtf8(row[i]) : std::string());
    }
  return t;
}

// List k of `t`, entry by entry.
inline std::vector<std::string> ListOf(const TColumnTable& t, int k) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < t[k].Count(); ++r) out.emplace_back(t[k].Get(r));
  return out;
}

// Lists from..to of `t`, row by row.
inline Rows Slots(const TColumnTable& t, int from, int to) {
  Rows out(t.Rows());
  for (std::size_t r = 0; r < t.Rows(); ++r)
    for (int k = from; k <= to; ++k) out[r].emplace_back(t[k].Get(r));
  return out;
}

// Fresh result slots holding `match`, as the first merge after a load leaves them.
inline TResultSlots Written(TMatch match) {
  TResultSlots slots(match.Rows(), match.Students());
  slots.Write(std::move(match));
  return slots;
}

// Every slot of every row as text: the person's identifier, then for a student guardians 1..5's.
inline Rows SlotTexts(const TResultSlots& slots, const TColumnTable& ent) {
  Rows out(slots.Rows());
  const TColumnView id = ent.Lists() >= 1 ? ent.View(1) : TColumnView();
  for (std::size_t r = 0; r < slots.Rows(); ++r)
    for (int k = 0; k < slots.Width(); ++k) out[r].emplace_back(slots.Text(r, k, id));
  return out;
}

// The merged file the slots give, whole.
inline std::string MergedText(const TColumnTable& pronote, const TColumnTable& ent, const TResultSlots& slots,
                              std::size_t pieceSize = TMergedPieces::kPieceSize) {
  return TMergedPieces(pronote, ent, slots, pieceSize).Rest();
}

// The rows that found an account.
inline std::size_t Matched(const TMatch& match) {
  std::size_t n = 0;
  for (std::size_t r = 0; r < match.Rows(); ++r) n += match.Account(r) != kNoRow;
  return n;
}

// `rows` with every cell converted from UTF-8 to `cp`.
inline Rows InCodePage(const Rows& rows, const CodePage& cp) {
  Rows out;
  for (const Row& row : rows) {
    Row r;
    for (const std::string& cell : row) r.push_back(cp.FromUtf8(cell));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace jumelor::test
