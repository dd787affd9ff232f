// The list operations of the text helpers that no program calls: copying lists and entries between
// them, deleting, comparing, looking up, saving. Defined apart from the list, for the tests and tools that
// check the list against them; no shipped program links them.
#include <cstring>
#include <stdexcept>
#include <string>

#include "text/codepage.h"
#include "text/fileio.h"
#include "text/stringlist.h"

namespace jumelor {

TStringList::TStringList(const TStringList& other)
    : rule_(other.rule_),
      items_(other.items_),
      offsets_(other.offsets_),
      deltas_(other.deltas_),
      shortDeltas_(other.shortDeltas_),
      lineStarts_(other.lineStarts_),
      home_(other.home_),
      count_(other.count_),
      aside_(other.aside_),
      blocks_(other.blocks_),
      blockSet_(other.blockSet_),
      stamp_(other.stamp_) {}

TStringList& TStringList::operator=(const TStringList& other) {
  if (this != &other) {
    TStringList copy(other);
    *this = std::move(copy);
  }
  return *this;
}


void TStringList::KeepAllOf(const TStringList& other) {
  if (&other == this || other.blocks_.empty() || other.stamp_ == keptStamp_) return;
  for (const TextBlock& b : other.blocks_) Keep(b);
  keptStamp_ = other.stamp_;
}


void TStringList::AddFrom(const TStringList& other, std::size_t index) {
  other.Check(index);
  if (TakesOffsetOf(other)) {
    const auto offset = static_cast<std::uint32_t>(other.Entries().Word(index));
    if (offset != kNoOffset && rule_ == TEntryRule::Word) {
      rule_ = other.rule_ == TEntryRule::Line ? TEntryRule::Line : TEntryRule::Field;
      home_ = other.home_;
    }
    KeepAllOf(other);
    AppendOffset(offset);
    return;
  }
  const std::string_view v = other.At(index);
  KeepAllOf(other);
  Append(v);
}

void TStringList::AddPart(const TStringList& other, std::size_t index, std::string_view part) {
  const std::string_view whole = other.Get(index);
  if (!TextInside(part, whole)) throw std::invalid_argument("AddPart: the part does not lie inside the entry");
  if (part.size() == whole.size() && !part.empty()) {
    AddFrom(other, index);
    return;
  }
  KeepAllOf(other);
  Append(part);
}

void TStringList::PutFrom(std::size_t index, const TStringList& other, std::size_t otherIndex) {
  other.Check(otherIndex);
  Check(index);
  if (TakesOffsetOf(other)) {
    const auto offset = static_cast<std::uint32_t>(other.Entries().Word(otherIndex));
    if (offset == kNoOffset && rule_ == TEntryRule::Word) return;  // empty over empty
    if (rule_ == TEntryRule::Word) {
      rule_ = other.rule_ == TEntryRule::Line ? TEntryRule::Line : TEntryRule::Field;
      home_ = other.home_;
    }
    KeepAllOf(other);
    Spell();
    OwnOffsets()[index] = offset;
    return;
  }
  const std::string_view v = other.At(otherIndex);
  KeepAllOf(other);
  Set(index, v);
}


bool TStringList::TakesOffsetOf(const TStringList& other) const noexcept {
  const auto offsetRule = [](TEntryRule r) { return r == TEntryRule::FieldOfLine ? TEntryRule::Field : r; };
  if (other.rule_ == TEntryRule::Word) return false;
  if (rule_ != TEntryRule::Word) return offsetRule(rule_) == offsetRule(other.rule_) && home_ == other.home_;
  // A list of nothing but empty entries and no text of its own takes up the other's offsets.
  return items_.empty() && blocks_.empty();
}


void TStringList::Delete(std::size_t index) {
  Check(index);
  ToFields();
  if (rule_ == TEntryRule::Word) {
    if (!items_.empty()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  } else if (!Offsets().empty()) {
    OwnOffsets().erase(index);
  }
  --count_;
}


std::string TStringList::Text() const {
  const TEntries entries = Entries();
  std::size_t total = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) total += entries[i].size() + 2;
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out.append(entries[i]);
    out.append("\r\n", 2);
  }
  return out;
}

void TStringList::SaveToFile(const std::string& path) const { WriteWholeFileAtomically(path, Text()); }

int TStringList::IndexOf(std::string_view text, const CodePage& cp) const {
  const TEntries entries = Entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (cp.SameText(entries[i], text)) return static_cast<int>(i);
  return -1;
}

bool TStringList::operator==(const TStringList& other) const {
  if (count_ != other.count_) return false;
  const TEntries mine = Entries(), theirs = other.Entries();
  for (std::size_t i = 0; i < count_; ++i)
    if (mine[i] != theirs[i]) return false;
  return true;
}


}  // namespace jumelor
