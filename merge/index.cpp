#include "merge/index.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

#include "merge/keys.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "base/parallel.h"
#include "base/phases.h"

namespace jumelor {

TRowTable::TRowTable(std::size_t expected) {
  std::size_t cap = 16;
  while (cap / 4 * 3 < expected) cap *= 2;
  slots_ = THugeArray<Slot>(cap, Slot{0, kNoRow});
  mask_ = cap - 1;
}

THugeArray<std::uint32_t> ProfileRows(const TColumnView& profile, std::string_view name) {
  // The table's text is read once, the rows marked and counted; then the array, its memory all used
  // (freed, it serves the next block whole), is filled from the marks.
  std::vector<std::uint64_t> marks((profile.size() + 63) / 64, 0);
  std::size_t count = 0;
  for (std::size_t g = 0; g < profile.size(); ++g)
    if (FoldedEqual(profile[g], name)) {
      marks[g / 64] |= std::uint64_t{1} << (g % 64);
      ++count;
    }
  THugeArray<std::uint32_t> rows;
  rows.reserve(count);
  for (std::size_t w = 0; w < marks.size(); ++w)
    for (std::uint64_t m = marks[w]; m != 0; m &= m - 1)
      rows.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(m))));
  return rows;
}

TAccountIndex::TAccountIndex(const TColumnTable& ent, bool students, const CodePage* cp)
    : ent_(ent), students_(students), cp_(cp), entRows_(CheckedRows(ent, EntLists, "ENT")),
      firstId_(entRows_ == 0 ? nullptr : ent.View(EntId).Start(0)), first_(ent.View(EntFirst)),
      last_(ent.View(EntLast)) {
  // The lookup of every identifier the students' links name is made while the accounts are found and
  // keyed by their names, one per core; then the links are resolved in two halves.
  std::optional<TIdLookup> ids;
  InParallel(students ? 2 : 1, [&](std::size_t part) {
    if (part == 1) {
      ids.emplace(ent, *cp);
      return;
    }
    linked_->Rows = ProfileRows(ent.View(EntProfile), students ? StudentProfile : TeacherProfile);
    byNames_ = std::make_unique<TRowTable>(linked_->Rows.size());
    // In batches, each account's names hashed while its line is in the cache, then the batch inserted.
    std::uint64_t hashes[kBatch];
    for (std::size_t from = 0; from < linked_->Rows.size(); from += kBatch) {
      const std::size_t n = std::min(kBatch, linked_->Rows.size() - from);
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t g = linked_->Rows[from + i];
        hashes[i] = HashNames(first_[g], last_[g]);
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kNear < n) byNames_->PrefetchSlot(hashes[i + kNear]);
        const auto p = static_cast<std::uint32_t>(from + i);
        const std::string_view f = first_[linked_->Rows[p]], l = last_[linked_->Rows[p]];
        const std::uint32_t earlier = byNames_->InsertFirst(hashes[i], p, [&](std::uint32_t q) { return Same(q, f, l); });
        if (earlier != kNoRow) homonyms_.emplace_back(earlier, p);
      }
    }
  });
  if (students) ResolveLinks(ent, *ids);
  // Homonyms grouped by their first account, for the matching; as ENT rows, for the answer.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byFirst = homonyms_;
  std::stable_sort(byFirst.begin(), byFirst.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [first, later] : byFirst) {
    if (groupFirst_.empty() || groupFirst_.back() != first) {
      groupFirst_.push_back(first);
      groupStart_.push_back(static_cast<std::uint32_t>(later_.size()));
    }
    later_.push_back(later);
  }
  groupStart_.push_back(static_cast<std::uint32_t>(later_.size()));
  for (auto& [first, later] : homonyms_) {
    first = linked_->Rows[first];
    later = linked_->Rows[later];
  }
  phases::Mark("index des comptes ENT");
}

bool TAccountIndex::Serve(const TColumnTable& ent, bool students, const CodePage* cp) const noexcept {
  return &ent == &ent_ && students == students_ && (!students || cp == cp_) && ent.Lists() >= EntLists &&
         ent.Rows() == entRows_ && (entRows_ == 0 || ent.View(EntId).Start(0) == firstId_);
}

std::span<const std::uint32_t> TAccountIndex::LaterHomonyms(std::uint32_t p) const noexcept {
  const auto at = std::lower_bound(groupFirst_.begin(), groupFirst_.end(), p);
  if (at == groupFirst_.end() || *at != p) return {};
  const auto g = static_cast<std::size_t>(at - groupFirst_.begin());
  return {later_.data() + groupStart_[g], groupStart_[g + 1] - groupStart_[g]};
}

void TAccountIndex::FindAll(const TColumnView& first, const TColumnView& last, std::size_t from, std::size_t to,
                            std::uint32_t* found) const {
  std::uint64_t hashes[kBatch];
  // Each row's names found once: a field's end is looked for in its text at every reading.
  std::string_view firsts[kBatch], lasts[kBatch];
  for (std::size_t start = from; start < to; start += kBatch) {
    const std::size_t n = std::min(kBatch, to - start);
    // The rows' lines follow each other, but far apart: their names are asked for a chunk at a time.
    InSteps(
        0, n,
        [&](std::size_t i) {
          first.PrefetchEntry(start + i);
          last.PrefetchEntry(start + i);
        },
        [&](std::size_t i) {
          first.PrefetchText(start + i);
          last.PrefetchText(start + i);
        },
        [&](std::size_t i) {
          firsts[i] = first[start + i];
          lasts[i] = last[start + i];
          hashes[i] = HashNames(firsts[i], lasts[i]);
        });
    std::uint32_t* const out = found + (start - from);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) byNames_->PrefetchSlot(hashes[i + kAhead]);
      out[i] = byNames_->FirstTagged(hashes[i]);
    }
    // The accounts found lie anywhere in the ENT table: the account, where its names are kept, their
    // bytes, then the check.
    InSteps(
        0, n, [&](std::size_t i) { PrefetchAccount(out[i]); },
        [&](std::size_t i) {
          if (out[i] == kNoRow) return;
          first_.PrefetchEntry(linked_->Rows[out[i]]);
          last_.PrefetchEntry(linked_->Rows[out[i]]);
        },
        [&](std::size_t i) {
          if (out[i] == kNoRow) return;
          first_.PrefetchText(linked_->Rows[out[i]]);
          last_.PrefetchText(linked_->Rows[out[i]]);
        },
        [&](std::size_t i) {
          const std::string_view f = firsts[i], l = lasts[i];
          if (out[i] == kNoRow || Same(out[i], f, l)) return;
          // Equal tags, different names: the rest of the chain decides.
          out[i] = byNames_->Find(hashes[i], [&](std::uint32_t q) { return Same(q, f, l); });
        });
  }
}

TIdLookup::TIdLookup(const TColumnTable& ent, const CodePage& cp)
    : id_(ent.View(EntId)), rule_(cp), table_(ent.Rows()) {
  std::uint64_t hashes[kBatch];
  for (std::size_t from = 0; from < id_.size(); from += kBatch) {
    const std::size_t n = std::min(kBatch, id_.size() - from);
    for (std::size_t i = 0; i < n; ++i) hashes[i] = rule_(id_[from + i]);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kNear < n) table_.PrefetchSlot(hashes[i + kNear]);
      const auto g = static_cast<std::uint32_t>(from + i);
      const std::string_view text = id_[g];
      table_.InsertFirst(hashes[i], g, [&](std::uint32_t a) { return rule_.Same(id_[a], text); });
    }
  }
}

std::uint32_t TIdLookup::Find(std::string_view text) const {
  return table_.Find(rule_(text), [&](std::uint32_t a) { return rule_.Same(id_[a], text); });
}

void TIdLookup::FindMany(std::size_t n, const std::string_view* texts, std::uint32_t* found) const {
  std::uint64_t hashes[kBatch];
  for (std::size_t from = 0; from < n; from += kBatch) {
    const std::size_t m = std::min(kBatch, n - from);
    for (std::size_t i = 0; i < m; ++i) hashes[i] = rule_(texts[from + i]);
    std::uint32_t* const out = found + from;
    for (std::size_t i = 0; i < m; ++i) {
      if (i + kAhead < m) table_.PrefetchSlot(hashes[i + kAhead]);
      out[i] = table_.FirstTagged(hashes[i]);
    }
    // The rows found lie anywhere in the ENT table: where their identifiers are kept, their bytes, the check.
    InSteps(
        0, m,
        [&](std::size_t i) {
          if (out[i] != kNoRow) id_.PrefetchEntry(out[i]);
        },
        [&](std::size_t i) {
          if (out[i] != kNoRow) id_.PrefetchText(out[i]);
        },
        [&](std::size_t i) {
          const std::string_view v = texts[from + i];
          if (out[i] != kNoRow && !rule_.Same(id_[out[i]], v))
            out[i] = table_.Find(hashes[i], [&](std::uint32_t a) { return rule_.Same(id_[a], v); });
        });
  }
}

std::uint8_t GuardianOf(const TColumnView& entFirst, const TColumnView& entLast, std::uint32_t g,
                        const TColumnView (&guardianFirst)[Guardians], const TColumnView (&guardianLast)[Guardians],
                        std::size_t s) {
  TGuardianNames names;
  names.Read(guardianFirst, guardianLast, s);
  return names.Of(entFirst, entLast, g);
}

void TGuardianNames::Read(const TColumnView (&guardianFirst)[Guardians], const TColumnView (&guardianLast)[Guardians],
                          std::size_t s) noexcept {
  for (int n = 0; n < Guardians; ++n) {
    // A guardian without names is told by the entries alone.
    const bool none = guardianFirst[n].IsEmpty(s) && guardianLast[n].IsEmpty(s);
    First[n] = none ? std::string_view() : guardianFirst[n][s];
    Last[n] = none ? std::string_view() : guardianLast[n][s];
  }
}

std::uint8_t TGuardianNames::Of(const TColumnView& entFirst, const TColumnView& entLast, std::uint32_t g) const noexcept {
  const std::string_view first = entFirst[g], last = entLast[g];
  for (int n = 0; n < Guardians; ++n)
    if (Last[n].size() == last.size() && First[n].size() == first.size() && FoldedEqual(last, Last[n]) &&
        FoldedEqual(first, First[n]))
      return static_cast<std::uint8_t>(n + 1);
  return 0;
}

// Every link of every student account, as the ENT row the list lookup finds for its identifier; the
// lookup lives only for this.
void TAccountIndex::ResolveLinks(const TColumnTable& ent, const TIdLookup& ids) {
  const THugeArray<std::uint32_t>& accounts = linked_->Rows;
  linked_->Links = THugeArray<std::array<std::uint32_t, EntLinks>>(accounts.size());
  const TColumnView link[EntLinks] = {ent.View(EntFirstLink), ent.View(EntFirstLink + 1), ent.View(EntFirstLink + 2),
                                      ent.View(EntLastLink)};
  InRowPieces(accounts.size(), [&](std::size_t begin, std::size_t end) {
    std::vector<std::string_view> texts;
    std::vector<std::uint32_t*> slots;
    std::vector<std::uint32_t> found(EntLinks * kBatch);
    for (std::size_t from = begin; from < end; from += kBatch) {
      const std::size_t to = std::min(end, from + kBatch);
      texts.clear();
      slots.clear();
      for (std::size_t p = from; p < to; ++p)
        for (std::size_t k = 0; k < EntLinks; ++k) {
          const std::string_view v = link[k][accounts[p]];
          linked_->Links[p][k] = kEmptyLink;
          if (v.empty()) continue;
          texts.push_back(v);
          slots.push_back(&linked_->Links[p][k]);
        }
      ids.FindMany(texts.size(), texts.data(), found.data());
      for (std::size_t i = 0; i < texts.size(); ++i) *slots[i] = found[i];
    }
  });
}

std::unique_ptr<const TEntIndexes> IndexEnt(const TColumnTable& ent, bool students, const CodePage& cp) {
  return std::make_unique<TAccountIndex>(ent, students, students ? &cp : nullptr);
}

}  // namespace jumelor
