#include "text/stringlist.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "text/bigbuffer.h"
#include "text/codepage.h"
#include "text/fileio.h"
#include "text/scan.h"

namespace jumelor {

namespace {

constexpr std::size_t kArenaBlock = 64 * 1024;

std::string IndexMessage(std::ptrdiff_t index, std::size_t count) {
  return "Indice de liste hors limites (" + std::to_string(index) + "), la liste compte " +
         std::to_string(count) + " élément(s).";
}

// Whether `part` lies inside `whole`; an empty part lies anywhere.
bool Inside(std::string_view part, std::string_view whole) {
  std::less_equal<const char*> le;
  return part.empty() || (le(whole.data(), part.data()) && le(part.data() + part.size(), whole.data() + whole.size()));
}

std::uint64_t NextStamp() {
  static std::uint64_t counter = 0;
  return ++counter;
}

// Calls onLine(start, length) for every line of [p, end), by the rule of whole-text assignment.
template <class OnLine>
void CutLines(const char* p, const char* end, OnLine onLine) {
  const char* start = p;
  while (p < end) {
    p += scan::Break(p, static_cast<std::size_t>(end - p));
    if (p == end) break;
    const char ch = *p;
    onLine(start, static_cast<std::size_t>(p - start));
    ++p;
    if (ch == '\r' && p < end && *p == '\n') ++p;
    start = p;
  }
  if (start < end) onLine(start, static_cast<std::size_t>(end - start));
}

}  // namespace

std::size_t CountLines(std::string_view text) noexcept {
  std::size_t n = 0;
  CutLines(text.data(), text.data() + text.size(), [&n](const char*, std::size_t) { ++n; });
  return n;
}

EListError::EListError(std::ptrdiff_t index, std::size_t count)
    : std::out_of_range(IndexMessage(index, count)), Index(index), Count(count) {}

TStringList::TStringList(const TStringList& other)
    : items_(other.items_),
      count_(other.count_),
      aside_(other.aside_),
      blocks_(other.blocks_),
      blockSet_(other.blockSet_),
      stamp_(other.stamp_) {}

TStringList& TStringList::operator=(const TStringList& other) {
  if (this != &other) {
    items_ = other.items_;
    count_ = other.count_;
    aside_ = other.aside_;
    blocks_ = other.blocks_;
    blockSet_ = other.blockSet_;
    arena_.reset();
    stamp_ = other.stamp_;
    keptStamp_ = 0;
  }
  return *this;
}

TStringList::TStringList(TStringList&& other) noexcept
    : items_(std::move(other.items_)),
      count_(other.count_),
      aside_(std::move(other.aside_)),
      blocks_(std::move(other.blocks_)),
      blockSet_(std::move(other.blockSet_)),
      arena_(std::move(other.arena_)),
      stamp_(other.stamp_),
      keptStamp_(other.keptStamp_) {
  other.Clear();
}

TStringList& TStringList::operator=(TStringList&& other) noexcept {
  if (this != &other) {
    items_ = std::move(other.items_);
    count_ = other.count_;
    aside_ = std::move(other.aside_);
    blocks_ = std::move(other.blocks_);
    blockSet_ = std::move(other.blockSet_);
    arena_ = std::move(other.arena_);
    stamp_ = other.stamp_;
    keptStamp_ = other.keptStamp_;
    // What the other list remembered keeping went with its blocks.
    other.Clear();
  }
  return *this;
}

void TStringList::BlocksChanged() { stamp_ = NextStamp(); }

void TStringList::Check(std::size_t index) const {
  if (index >= count_) throw EListError(static_cast<std::ptrdiff_t>(index), count_);
}

TEntry TStringList::Pack(std::string_view text, std::vector<std::string_view>& aside) {
  if (text.empty()) return 0;
  const auto address = reinterpret_cast<std::uintptr_t>(text.data());
  if (text.size() < TEntries::kAsideMark && (std::uint64_t{address} >> (64 - TEntries::kLengthBits)) == 0)
    return (std::uint64_t{address} << TEntries::kLengthBits) | text.size();
  aside.push_back(text);
  return (std::uint64_t{aside.size() - 1} << TEntries::kLengthBits) | TEntries::kAsideMark;
}

void TStringList::Spell() {
  // Within the room Reserve made, this touches only the words it writes.
  if (items_.size() != count_) items_.assign(count_, TEntry{0});
}

void TStringList::Append(std::string_view text) {
  if (text.empty() && items_.empty()) {
    ++count_;
    return;
  }
  Spell();
  items_.push_back(Pack(text, aside_));
  ++count_;
}

void TStringList::Set(std::size_t index, std::string_view text) {
  if (text.empty() && items_.empty()) return;
  Spell();
  items_[index] = Pack(text, aside_);
}

std::string_view TStringList::Get(std::size_t index) const {
  Check(index);
  return At(index);
}

void TStringList::Keep(const TextBlock& block) {
  if (!block) return;
  constexpr std::size_t kFew = 8;
  if (!blocks_.empty() && blocks_.back().get() == block.get()) return;
  if (blockSet_.empty()) {
    for (const TextBlock& b : blocks_)
      if (b.get() == block.get()) return;
  } else if (blockSet_.count(block.get())) {
    return;
  }
  blocks_.push_back(block);
  if (!blockSet_.empty()) {
    blockSet_.insert(block.get());
  } else if (blocks_.size() > kFew) {
    for (const TextBlock& b : blocks_) blockSet_.insert(b.get());
  }
  BlocksChanged();
}

void TStringList::KeepAllOf(const TStringList& other) {
  if (&other == this || other.blocks_.empty() || other.stamp_ == keptStamp_) return;
  for (const TextBlock& b : other.blocks_) Keep(b);
  keptStamp_ = other.stamp_;
}

std::string_view TStringList::Store(std::string_view text) {
  if (text.empty()) return {};
  if (!arena_ || arena_->capacity() - arena_->size() < text.size()) {
    auto block = std::make_shared<std::string>();
    block->reserve(std::max(kArenaBlock, text.size()));
    arena_ = block;
    Keep(block);
  }
  // Within the reserved capacity the block never moves, so earlier entries stay valid.
  std::size_t at = arena_->size();
  arena_->append(text);
  return std::string_view(arena_->data() + at, text.size());
}

void TStringList::Put(std::size_t index, std::string_view text) {
  Check(index);
  Set(index, Store(text));
}

void TStringList::Add(std::string_view text) { Append(Store(text)); }

void TStringList::AddFrom(const TStringList& other, std::size_t index) {
  std::string_view v = other.Get(index);
  KeepAllOf(other);
  Append(v);
}

void TStringList::AddPart(const TStringList& other, std::size_t index, std::string_view part) {
  if (!Inside(part, other.Get(index))) throw std::invalid_argument("AddPart: the part does not lie inside the entry");
  KeepAllOf(other);
  Append(part);
}

void TStringList::PutFrom(std::size_t index, const TStringList& other, std::size_t otherIndex) {
  Check(index);
  std::string_view v = other.Get(otherIndex);
  KeepAllOf(other);
  Set(index, v);
}

void TStringList::AddShared(std::string_view text, const TextBlock& owner) {
  if (text.empty()) {
    Append({});
    return;
  }
  if (!owner || !Inside(text, *owner)) throw std::invalid_argument("AddShared: the text does not lie inside its block");
  Keep(owner);
  Append(text);
}

void TStringList::Narrow(std::size_t index, std::string_view part) {
  Check(index);
  if (!Inside(part, At(index))) throw std::invalid_argument("Narrow: the part does not lie inside the entry");
  Set(index, part);
}

void TStringList::Delete(std::size_t index) {
  Check(index);
  if (!items_.empty()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  --count_;
}

void TStringList::Clear() noexcept {
  items_.clear();
  count_ = 0;
  aside_.clear();
  blocks_.clear();
  blockSet_.clear();
  arena_.reset();
  stamp_ = 0;
  keptStamp_ = 0;
}

void TStringList::SetText(std::string text) { SetText(std::make_shared<const std::string>(std::move(text))); }

void TStringList::SetText(const TextBlock& text) {
  // Cut first, then swap in: a failure (lack of memory) leaves the list as it was.
  std::vector<TEntry> lines;
  std::vector<std::string_view> aside;
  if (text && !text->empty()) {
    const char* p = text->data();
    const char* end = p + text->size();
    // Room for lines of 32 bytes on average: no regrowth for usual files; pages never touched cost nothing.
    lines.reserve(text->size() / 32 + 1);
    os::AdviseLargePages(lines.data(), lines.capacity() * sizeof(TEntry));
    CutLines(p, end, [&](const char* start, std::size_t n) { lines.push_back(Pack(std::string_view(start, n), aside)); });
  }
  std::vector<TextBlock> blocks;
  if (text) blocks.push_back(text);
  count_ = lines.size();
  items_.swap(lines);
  aside_.swap(aside);
  blocks_.swap(blocks);
  blockSet_.clear();
  arena_.reset();
  keptStamp_ = 0;
  BlocksChanged();
}

void TStringList::LoadFromFile(const std::string& path) { SetText(ReadWholeFile(path)); }

std::string_view TSavedPieces::Next() {
  constexpr std::size_t kPiece = 1 << 20;
  piece_.clear();
  for (; next_ < entries_.size() && piece_.size() < kPiece; ++next_) {
    piece_.append(entries_[next_]);
    piece_.append("\r\n", 2);
  }
  return piece_;
}

std::string TStringList::Text() const {
  const TEntries entries = Entries();
  std::size_t total = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) total += entries[i].size() + 2;
  std::string out;
  out.reserve(total);
  TSavedPieces pieces(*this);
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) out.append(piece);
  return out;
}

void TStringList::SaveToFile(const std::string& path) const {
  TSavedPieces pieces(*this);
  WriteWholeFileAtomically(path, [&pieces] { return pieces.Next(); });
}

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
