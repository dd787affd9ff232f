#include "text/stringlist.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "text/codepage.h"
#include "text/fileio.h"

namespace jumelor {

namespace {

constexpr std::size_t kArenaBlock = 64 * 1024;

std::string IndexMessage(std::ptrdiff_t index, std::size_t count) {
  return "Indice de liste hors limites (" + std::to_string(index) + "), la liste compte " +
         std::to_string(count) + " élément(s).";
}

// Lists are filled on several threads at once (two loads): no two states
// may share a stamp, or a list would take another's blocks for kept.
std::uint64_t NextStamp() {
  static std::atomic<std::uint64_t> counter{0};
  // The + 1 keeps 0 free for a cleared list. Relaxed order is enough, since the numbers need only
  // differ.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Calls onLine(start, length) for every line of [p, end), by the rule of whole-text assignment.
template <class OnLine>
void CutLines(const char* p, const char* end, OnLine onLine) {
  // CR, LF and CR LF each end one line, and a last break opens no further one: "a\r\n\nb" gives
  // "a", "" and "b", while "a\n" gives "a" alone.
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

// Offsets fit texts below 4 GiB, the largest offset standing for an empty entry.
bool OffsetsFit(std::size_t size) noexcept { return size < kNoOffset; }

}  // namespace

bool TextInside(std::string_view part, std::string_view whole) noexcept {
  std::less_equal<const char*> le;
  return part.empty() || (le(whole.data(), part.data()) && le(part.data() + part.size(), whole.data() + whole.size()));
}

std::size_t CountLines(std::string_view text) noexcept {
  std::size_t n = 0;
  CutLines(text.data(), text.data() + text.size(), [&n](const char*, std::size_t) { ++n; });
  return n;
}

EListError::EListError(std::ptrdiff_t index, std::size_t count)
    : std::out_of_range(IndexMessage(index, count)), Index(index), Count(count) {}

TStringList::TStringList(TStringList&& other) noexcept
    : rule_(other.rule_),
      items_(std::move(other.items_)),
      offsets_(std::move(other.offsets_)),
      deltas_(std::move(other.deltas_)),
      shortDeltas_(std::move(other.shortDeltas_)),
      lineStarts_(std::move(other.lineStarts_)),
      home_(other.home_),
      count_(other.count_),
      aside_(std::move(other.aside_)),
      blocks_(std::move(other.blocks_)),
      blockSet_(std::move(other.blockSet_)),
      arena_(std::move(other.arena_)),
      arenaUsed_(other.arenaUsed_),
      stamp_(other.stamp_),
      keptStamp_(other.keptStamp_) {
  other.Clear();
}

TStringList& TStringList::operator=(TStringList&& other) noexcept {
  if (this != &other) {
    rule_ = other.rule_;
    items_ = std::move(other.items_);
    offsets_ = std::move(other.offsets_);
    deltas_ = std::move(other.deltas_);
    shortDeltas_ = std::move(other.shortDeltas_);
    lineStarts_ = std::move(other.lineStarts_);
    home_ = other.home_;
    count_ = other.count_;
    aside_ = std::move(other.aside_);
    blocks_ = std::move(other.blocks_);
    blockSet_ = std::move(other.blockSet_);
    arena_ = std::move(other.arena_);
    arenaUsed_ = other.arenaUsed_;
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

// The length goes in the low kLengthBits, the address above it. A text too long, or whose address
// needs the top bits, goes to `aside`, and the word holds its index there with kAsideMark as
// length: the second such text gives (1 << kLengthBits) | kAsideMark. 0 is the empty text.
TEntry TStringList::Pack(std::string_view text, std::vector<std::string_view>& aside) {
  if (text.empty()) return 0;
  const auto address = reinterpret_cast<std::uintptr_t>(text.data());
  if (text.size() < TEntries::kAsideMark && (std::uint64_t{address} >> (64 - TEntries::kLengthBits)) == 0)
    return (std::uint64_t{address} << TEntries::kLengthBits) | text.size();
  aside.push_back(text);
  return (std::uint64_t{aside.size() - 1} << TEntries::kLengthBits) | TEntries::kAsideMark;
}

// No array and an empty one mean the same, so readers need no null test.
const TOffsets& TStringList::Offsets() const noexcept {
  static const TOffsets none;
  return offsets_ ? *offsets_ : none;
}

// Copy on write: another list may hold this array, as its offsets_ after a copy or as its
// lineStarts_ after AdoptLineStarts, and must not see the change.
TOffsets& TStringList::OwnOffsets() {
  if (!offsets_) offsets_ = std::make_shared<TOffsets>();
  else if (offsets_.use_count() > 1) offsets_ = std::make_shared<TOffsets>(*offsets_);
  return *offsets_;
}

void TStringList::ToWords() {
  if (rule_ == TEntryRule::Word) return;
  std::vector<TEntry> words;
  std::vector<std::string_view> aside;
  if (!Offsets().empty() || !deltas_.empty() || !shortDeltas_.empty()) {
    words.reserve(std::max(count_, items_.capacity()));
    const TEntries entries = Entries();
    for (std::size_t i = 0; i < count_; ++i) words.push_back(Pack(entries[i], aside));
  }
  items_.swap(words);
  aside_.swap(aside);
  offsets_.reset();
  deltas_.clear();
  shortDeltas_.clear();
  lineStarts_.reset();
  rule_ = TEntryRule::Word;
  home_ = nullptr;
}

// Gives each entry its full offset in the home text, so that one can be changed or added without
// the line starts. Other rules are left alone, so callers need not test first.
void TStringList::ToFields() {
  if (rule_ != TEntryRule::FieldOfLine) return;
  std::shared_ptr<TOffsets> offsets;
  if (!deltas_.empty() || !shortDeltas_.empty()) {
    offsets = std::make_shared<TOffsets>();
    offsets->resize_uninitialized(count_);
    const TEntries entries = Entries();
    for (std::size_t i = 0; i < count_; ++i) (*offsets)[i] = static_cast<std::uint32_t>(entries.Word(i));
  }
  offsets_ = std::move(offsets);
  deltas_.clear();
  shortDeltas_.clear();
  lineStarts_.reset();
  rule_ = TEntryRule::Field;
}

// Gives an all-empty list one slot per entry, without which a push_back would land at the wrong
// index: three empty entries need {0, 0, 0} before a fourth word. Offset lists are filled with
// kNoOffset.
void TStringList::Spell() {
  // Within the room Reserve made, this touches only the words it writes.
  ToFields();
  if (rule_ == TEntryRule::Word) {
    if (items_.size() != count_) items_.assign(count_, TEntry{0});
  } else if (Offsets().size() != count_) {
    OwnOffsets().assign(count_, kNoOffset);
  }
}

// The caller has set rule_ and home_ when the list was still under Word. With two empty entries
// and no array, appending 40 gives {kNoOffset, kNoOffset, 40}.
void TStringList::AppendOffset(std::uint32_t offset) {
  ToFields();
  if (offset == kNoOffset && Offsets().empty()) {
    ++count_;
    return;
  }
  Spell();
  OwnOffsets().push_back(offset);
  ++count_;
}

// Stores the reference only: the caller holds the block. A text with bytes turns an offset list
// into words, as it may end where the rule would not; an empty one leaves the form alone.
void TStringList::Append(std::string_view text) {
  ToFields();
  if (text.empty() && (rule_ == TEntryRule::Word ? items_.empty() : Offsets().empty())) {
    ++count_;
    return;
  }
  if (rule_ != TEntryRule::Word) {
    if (text.empty()) {
      AppendOffset(kNoOffset);
      return;
    }
    ToWords();
  }
  Spell();
  items_.push_back(Pack(text, aside_));
  ++count_;
}

// Chooses the form as Append does; the caller has checked the index. A replaced aside text keeps
// its place in aside_, so indexes packed in other words stay right.
void TStringList::Set(std::size_t index, std::string_view text) {
  ToFields();
  if (text.empty() && (rule_ == TEntryRule::Word ? items_.empty() : Offsets().empty())) return;
  if (rule_ != TEntryRule::Word) {
    if (text.empty()) {
      Spell();
      OwnOffsets()[index] = kNoOffset;
      return;
    }
    ToWords();
  }
  Spell();
  items_[index] = Pack(text, aside_);
}

std::string_view TStringList::Get(std::size_t index) const {
  Check(index);
  return At(index);
}

// Up to eight blocks are compared one by one; the ninth fills blockSet_, which answers from then
// on. The stamp changes only when a block is added.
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

// A text too long for the room left opens a new block, of 64 KiB or more if the text needs it; the
// old one stays held by blocks_. With 65500 of 65536 bytes used, a 100-byte text leaves the last
// 36 unused.
std::string_view TStringList::Store(std::string_view text) {
  if (text.empty()) return {};
  if (!arena_ || arena_->Capacity() - arenaUsed_ < text.size()) {
    auto block = TText::WithRoom(std::max(kArenaBlock, text.size()));
    block->Seal(0, block->Capacity());
    arena_ = block;
    arenaUsed_ = 0;
    Keep(block);
  }
  // Bytes once written in the block never move, so earlier entries stay valid.
  char* at = arena_->Room() + arenaUsed_;
  std::memcpy(at, text.data(), text.size());
  arenaUsed_ += text.size();
  return std::string_view(at, text.size());
}

void TStringList::Put(std::size_t index, std::string_view text) {
  Check(index);
  if (!text.empty()) ToWords();
  Set(index, Store(text));
}

void TStringList::Add(std::string_view text) {
  if (!text.empty()) ToWords();
  Append(Store(text));
}

void TStringList::AddShared(std::string_view text, const TextBlock& owner) {
  if (text.empty()) {
    Append({});
    return;
  }
  if (!owner || !TextInside(text, *owner)) throw std::invalid_argument("AddShared: the text does not lie inside its block");
  Keep(owner);
  Append(text);
}

void TStringList::AddEmpty(std::size_t count) {
  ToFields();
  // While all entries are empty, more of them cost one addition.
  if (rule_ == TEntryRule::Word ? items_.empty() : Offsets().empty()) {
    count_ += count;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) Append({});
}

void TStringList::Narrow(std::size_t index, std::string_view part) {
  Check(index);
  const std::string_view whole = At(index);
  if (!TextInside(part, whole)) throw std::invalid_argument("Narrow: the part does not lie inside the entry");
  if (part.data() == whole.data() && part.size() == whole.size()) return;
  Set(index, part);
}

void TStringList::Clear() noexcept {
  rule_ = TEntryRule::Word;
  items_.clear();
  offsets_.reset();
  deltas_.clear();
  shortDeltas_.clear();
  lineStarts_.reset();
  home_ = nullptr;
  count_ = 0;
  aside_.clear();
  blocks_.clear();
  blockSet_.clear();
  arena_.reset();
  arenaUsed_ = 0;
  stamp_ = 0;
  keptStamp_ = 0;
}

// FieldOfLine gets no room, since the first change replaces its form anyway.
void TStringList::Reserve(std::size_t n) {
  if (rule_ == TEntryRule::Word) items_.reserve(n);
  else if (rule_ != TEntryRule::FieldOfLine) OwnOffsets().reserve(n);
}

void TStringList::SetText(std::string text) { SetText(std::make_shared<const TText>(text)); }

void TStringList::SetText(const TextBlock& text) {
  if (text && !text->empty() && OffsetsFit(text->size())) {
    // Cut first, then swap in: a failure (lack of memory) leaves the list as it was.
    TOffsets lines;
    lines.reserve(CountLines(*text));
    const char* p = text->data();
    // Only the starts are kept: "ab\r\ncd" gives 0 and 4.
    CutLines(p, p + text->size(), [&](const char* start, std::size_t) {
      lines.push_back(static_cast<std::uint32_t>(start - p));
    });
    const std::size_t count = lines.size();
    Adopt(text, TEntryRule::Line, std::move(lines), count);
    return;
  }
  // Reached by a missing or empty text, or one too long for 32-bit offsets. The vectors are filled
  // before Clear, and swapping them in allocates nothing.
  std::vector<TEntry> lines;
  std::vector<std::string_view> aside;
  if (text && !text->empty()) {
    const char* p = text->data();
    const char* end = p + text->size();
    lines.reserve(CountLines(*text));
    CutLines(p, end, [&](const char* start, std::size_t n) { lines.push_back(Pack(std::string_view(start, n), aside)); });
  }
  std::vector<TextBlock> blocks;
  if (text) blocks.push_back(text);
  Clear();
  count_ = lines.size();
  items_.swap(lines);
  aside_.swap(aside);
  blocks_.swap(blocks);
  BlocksChanged();
}

// No offsets with a count above 0 means that many empty entries. home_ is a bare pointer, kept
// valid by the block in blocks_.
void TStringList::Adopt(const TextBlock& text, TEntryRule rule, TOffsets offsets, std::size_t count) {
  if (!text || rule == TEntryRule::Word || !OffsetsFit(text->size()))
    throw std::invalid_argument("Adopt: offsets need their text, below 4 GiB");
  if (!offsets.empty() && offsets.size() != count) throw std::invalid_argument("Adopt: one offset per entry");
  Clear();
  rule_ = rule;
  home_ = text.get();
  if (!offsets.empty()) offsets_ = std::make_shared<TOffsets>(std::move(offsets));
  count_ = count;
  blocks_.push_back(text);
  BlocksChanged();
}

// Shares the line starts of `lines`; there must be one more than entries, for the header: 10
// entries need 11. `lines` must be another list, as this one is cleared before home_ and offsets_
// are read. The blocks are copied first, so a failure there changes nothing.
void TStringList::AdoptLineStarts(const TStringList& lines, std::size_t entries, std::size_t count) {
  if (lines.rule_ != TEntryRule::Line || !lines.offsets_ || lines.offsets_->size() < count + 1)
    throw std::invalid_argument("AdoptFieldsOfLines: a line a row, after the header");
  if (entries != 0 && entries != count) throw std::invalid_argument("AdoptFieldsOfLines: one offset per entry");
  std::vector<TextBlock> blocks = lines.blocks_;
  Clear();
  rule_ = TEntryRule::FieldOfLine;
  home_ = lines.home_;
  lineStarts_ = lines.offsets_;
  count_ = count;
  blocks_ = std::move(blocks);
  BlocksChanged();
}

void TStringList::AdoptFieldsOfLines(const TStringList& lines, TDeltas deltas, std::size_t count) {
  // Must come before the move, which would take the size away with the deltas.
  AdoptLineStarts(lines, deltas.size(), count);
  deltas_ = std::move(deltas);
}

void TStringList::AdoptFieldsOfLines(const TStringList& lines, TShortDeltas deltas, std::size_t count) {
  AdoptLineStarts(lines, deltas.size(), count);
  shortDeltas_ = std::move(deltas);
}

void TStringList::LoadFromFile(const std::string& path) { SetText(ReadWholeFile(path)); }

}  // namespace jumelor
