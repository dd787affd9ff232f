// The list of texts the whole program works on: ordered, indexed from 0, never sorted, duplicates allowed.
//
// Entries are views into immutable texts (TText) that the list keeps alive, so a whole file's text
// becomes lines, and lines become fields, without a copy per entry: lists hand entries to one another by
// sharing the texts. Only Put/Add with plain text copy bytes (into the list's own append-only blocks).
//
// A file of short lines becomes tens of millions of entries, so an entry is as small as it can be:
// - in the lists a load makes (the lines, the columns) and the merged lines, 4 bytes: the offset of the
//   entry in the one text all its entries come from, the entry running to the end of its line (or of its
//   ";"-separated field, less the blanks before its end), which the text itself tells; a load's columns
//   hold 1 or 2 bytes instead, the field's place in its row's bytes, beside the rows' starts they share;
// - otherwise one 8-byte word: the address of its text and its length. The rare text that does not fit
//   the word (64 KiB or longer) is held aside and the word gives its place there.
// A list of nothing but empty entries (a result column not yet written) holds no entries at all until one
// of them changes. A list changes from offsets to words, once and for all, when it is given an entry
// that offsets cannot express.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/bigbuffer.h"
#include "text/scan.h"
#include "text/textblock.h"

namespace jumelor {

class CodePage;

// Reading, replacing or removing at a position outside 0..Count()-1.
class EListError : public std::out_of_range {
public:
  EListError(std::ptrdiff_t index, std::size_t count);
  std::ptrdiff_t Index;
  std::size_t Count;
};

// How a list holds its entries.
enum class TEntryRule : std::uint8_t {
  Word,         // an 8-byte word each (TEntry)
  Line,         // a 4-byte offset into one text each; the entry runs to the next CR or LF
  Field,        // a 4-byte offset into one text each; the entry runs to the next ";", CR or LF, less the
                // bytes 0x00..0x20 just before it
  FieldOfLine,  // a Field by a 1- or 2-byte offset from the start of its row's line: row r's in line
                // r + 1 of the lines the list was cut from, which it shares
};

// One entry as a list of words holds it: the text's address above the low 16 bits, its length in them;
// a length field of all ones means the text is held aside, at the place the upper bits give. In a list
// of offsets, the offset itself.
using TEntry = std::uint64_t;

// The offset of an empty entry in a list of offsets (the only one a list of fields has).
inline constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;
// The same in a list of fields by their line, by 2 bytes and by 1.
inline constexpr std::uint16_t kNoDelta = 0xFFFF;
inline constexpr std::uint8_t kNoShortDelta = 0xFF;

// The entries of a list, read in place: valid until the list next changes.
class TEntries {
public:
  TEntries() = default;
  TEntries(const TEntry* words, const std::string_view* aside, std::size_t count) noexcept
      : items_(words), aside_(aside), count_(count) {}
  TEntries(const std::uint32_t* offsets, const char* text, TEntryRule rule, std::size_t count) noexcept
      : items_(offsets), text_(text), count_(count), rule_(rule) {}
  // Fields by their line: `lines` holds the start of row 0's line first.
  TEntries(const std::uint16_t* deltas, const std::uint32_t* lines, const char* text, std::size_t count) noexcept
      : items_(deltas), text_(text), lines_(lines), count_(count), rule_(TEntryRule::FieldOfLine) {}
  TEntries(const std::uint8_t* deltas, const std::uint32_t* lines, const char* text, std::size_t count) noexcept
      : items_(deltas), text_(text), lines_(lines), count_(count), rule_(TEntryRule::FieldOfLine), short_(true) {}

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  // Whether the list keeps no entry at all: every one of them is empty.
  bool NoneKept() const noexcept { return items_ == nullptr; }
  [[gnu::always_inline]] std::string_view operator[](std::size_t i) const noexcept { return Text(Word(i)); }
  // The stored entry i, to be turned back into text by Text() of this same view; for offsets of any
  // kind, the entry's offset into the text.
  [[gnu::always_inline]] TEntry Word(std::size_t i) const noexcept {
    if (items_ == nullptr) return rule_ == TEntryRule::Word ? 0 : kNoOffset;
    switch (rule_) {
      case TEntryRule::Word: return static_cast<const TEntry*>(items_)[i];
      case TEntryRule::FieldOfLine: {
        if (short_) {
          const std::uint8_t d = static_cast<const std::uint8_t*>(items_)[i];
          return d == kNoShortDelta ? kNoOffset : TEntry{lines_[i]} + d;
        }
        const std::uint16_t d = static_cast<const std::uint16_t*>(items_)[i];
        return d == kNoDelta ? kNoOffset : TEntry{lines_[i]} + d;
      }
      default: return static_cast<const std::uint32_t*>(items_)[i];
    }
  }
  [[gnu::always_inline]] std::string_view Text(TEntry w) const noexcept {
    if (rule_ == TEntryRule::Word) {
      const std::uint64_t n = w & kAsideMark;
      if (n != kAsideMark) [[likely]]
        return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(w >> kLengthBits)), n};
      return aside_[w >> kLengthBits];
    }
    if (w == kNoOffset) return {};
    const char* p = text_ + w;
    if (rule_ == TEntryRule::Line) return {p, static_cast<std::size_t>(scan::LineEnd(p) - p)};
    // A field starts at a byte above 0x20, or is empty; its end loses the blanks before it.
    const char* e = scan::FieldEnd(p);
    while (e > p && static_cast<unsigned char>(e[-1]) <= 0x20) --e;
    return {p, static_cast<std::size_t>(e - p)};
  }
  // Whether entry i is empty, told by the entry alone but for a list of lines: a list of words or of
  // fields is never read at the text (whose bytes may lie anywhere) to answer.
  bool IsEmpty(std::size_t i) const noexcept {
    if (rule_ == TEntryRule::FieldOfLine)
      return items_ == nullptr || (short_ ? static_cast<const std::uint8_t*>(items_)[i] == kNoShortDelta
                                          : static_cast<const std::uint16_t*>(items_)[i] == kNoDelta);
    const TEntry w = Word(i);
    if (rule_ == TEntryRule::Word) return (w & kAsideMark) == 0;
    if (w == kNoOffset) return true;
    return rule_ == TEntryRule::Line && (text_[w] == '\r' || text_[w] == '\n');
  }
  // Where entry i lies, to ask for it ahead of reading it (with, for fields by their line, LineAddress).
  const void* Address(std::size_t i) const noexcept {
    if (items_ == nullptr) return nullptr;
    switch (rule_) {
      case TEntryRule::Word: return static_cast<const TEntry*>(items_) + i;
      case TEntryRule::FieldOfLine:
        return short_ ? static_cast<const void*>(static_cast<const std::uint8_t*>(items_) + i)
                      : static_cast<const std::uint16_t*>(items_) + i;
      default: return static_cast<const std::uint32_t*>(items_) + i;
    }
  }
  const void* LineAddress(std::size_t i) const noexcept { return lines_ == nullptr ? nullptr : lines_ + i; }
  // Where entry i starts (null for an empty one), to ask for its bytes ahead of reading them.
  const char* Start(std::size_t i) const noexcept { return StartOf(Word(i)); }
  // The same for a stored entry of this view.
  const char* StartOf(TEntry w) const noexcept {
    if (rule_ != TEntryRule::Word) return w == kNoOffset ? nullptr : text_ + w;
    return (w & kAsideMark) == kAsideMark ? aside_[w >> kLengthBits].data()
                                          : reinterpret_cast<const char*>(static_cast<std::uintptr_t>(w >> kLengthBits));
  }
  // Whether a stored entry of this view is empty, told by the entry alone but in a list of lines.
  bool IsEmptyWord(TEntry w) const noexcept {
    if (rule_ == TEntryRule::Word) return (w & kAsideMark) == 0;
    if (w == kNoOffset) return true;
    return rule_ == TEntryRule::Line && (text_[w] == '\r' || text_[w] == '\n');
  }
  // How the entries are held; for offsets, the text they are offsets into.
  TEntryRule Rule() const noexcept { return rule_; }
  const char* Base() const noexcept { return text_; }

  static constexpr unsigned kLengthBits = 16;
  static constexpr std::uint64_t kAsideMark = (std::uint64_t{1} << kLengthBits) - 1;

private:
  const void* items_ = nullptr;  // null: every entry is empty
  const std::string_view* aside_ = nullptr;
  const char* text_ = nullptr;
  const std::uint32_t* lines_ = nullptr;
  std::size_t count_ = 0;
  TEntryRule rule_ = TEntryRule::Word;
  bool short_ = false;  // fields by their line, by 1 byte each
};

// Whether `part` lies inside `whole`; an empty part lies anywhere.
bool TextInside(std::string_view part, std::string_view whole) noexcept;

// The number of lines whole-text assignment cuts `text` into.
std::size_t CountLines(std::string_view text) noexcept;

using TOffsets = TPodArray<std::uint32_t>;
using TDeltas = TPodArray<std::uint16_t>;
using TShortDeltas = TPodArray<std::uint8_t>;

class TStringList {
public:
  TStringList() = default;
  // A moved-from list is empty and may be used again.
  TStringList(TStringList&& other) noexcept;
  TStringList& operator=(TStringList&& other) noexcept;

  std::size_t Count() const noexcept { return count_; }
  bool Empty() const noexcept { return count_ == 0; }

  // Entry at `index`; throws EListError outside 0..Count()-1.
  std::string_view Get(std::size_t index) const;
  std::string_view operator[](std::size_t index) const { return Get(index); }

  // Replaces entry `index` by a copy of `text`; throws EListError outside 0..Count()-1.
  void Put(std::size_t index, std::string_view text);
  // Appends a copy of `text`.
  void Add(std::string_view text);
  // Appends `text`, which must lie inside `owner` (or be empty), without copying.
  void AddShared(std::string_view text, const TextBlock& owner);
  // Appends `count` empty entries.
  void AddEmpty(std::size_t count);
  // Replaces entry `index` by `part`, which must lie inside the current entry (a trimmed form, say).
  void Narrow(std::size_t index, std::string_view part);
  void Clear() noexcept;
  void Reserve(std::size_t n);
  // Every entry in order, for loops over many entries; valid until the list next changes.
  TEntries Entries() const noexcept {
    if (rule_ == TEntryRule::Word) return TEntries(items_.empty() ? nullptr : items_.data(), aside_.data(), count_);
    if (rule_ == TEntryRule::FieldOfLine) {
      if (!shortDeltas_.empty()) return TEntries(shortDeltas_.data(), lineStarts_->data() + 1, home_->data(), count_);
      return TEntries(deltas_.empty() ? nullptr : deltas_.data(), lineStarts_->data() + 1, home_->data(), count_);
    }
    return TEntries(Offsets().empty() ? nullptr : Offsets().data(), home_->data(), rule_, count_);
  }

  // Whole-text assignment: empties the list, then cuts `text` into lines. A line ends at CR LF, at a
  // lone CR or at a lone LF; a break at the very end opens no further line; an empty text gives none.
  // Every other byte (tab, ";", NUL) stays inside its line. The list keeps `text` and points into it.
  void SetText(std::string text);
  void SetText(const TextBlock& text);

  // Takes over `offsets` as its entries, `count` of them (an empty array: that many empty entries),
  // offsets into `text` by `rule` (Line or Field). The offsets must give entries that lie inside the text:
  // a Line entry starts at a line's start, a Field entry at the first byte above 0x20 of a field; an
  // empty field is kNoOffset. The loads fill their columns this way.
  void Adopt(const TextBlock& text, TEntryRule rule, TOffsets offsets, std::size_t count);
  // Takes over `deltas` as its entries, fields by their line: row r's starts `deltas[r]` bytes after the
  // start of line r + 1 of `lines` (a list of Line offsets, whose starts it shares), or is empty when
  // kNoDelta. The loads fill their columns this way when no line reaches 64 KiB.
  void AdoptFieldsOfLines(const TStringList& lines, TDeltas deltas, std::size_t count);
  // The same by 1 byte an entry, empty when kNoShortDelta: for rows whose fields all start within 255
  // bytes of their line's start.
  void AdoptFieldsOfLines(const TStringList& lines, TShortDeltas deltas, std::size_t count);
  // Reads the file's bytes, unchanged, as the whole text. Throws EFileError.
  void LoadFromFile(const std::string& path);

  // The operations no program calls, defined apart (reference/stringlist.cpp) for the tests and
  // tools that check the list against them.
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);
  // Appends entry `index` of `other` without copying its bytes.
  void AddFrom(const TStringList& other, std::size_t index);
  // Replaces entry `index` by entry `otherIndex` of `other`, without copying its bytes.
  void PutFrom(std::size_t index, const TStringList& other, std::size_t otherIndex);
  // Appends `part`, which must lie inside entry `index` of `other` (a field of a line, say), without
  // copying. Throws EListError when `index` is outside `other`, std::invalid_argument when `part` is not inside.
  void AddPart(const TStringList& other, std::size_t index, std::string_view part);
  // Removes entry `index`; later entries move down by one. Throws EListError outside 0..Count()-1.
  void Delete(std::size_t index);
  // Every entry followed by CR LF, no mark, bytes unchanged; the previous file is replaced only
  // once the new one is complete. Throws EFileError naming the file.
  void SaveToFile(const std::string& path) const;
  // The bytes SaveToFile writes.
  std::string Text() const;
  // List lookup: position of the first entry equal to `text` without regard to letter case in the
  // code page `cp` (accented letters included: "é" equals "É", "e" does not equal "é"); -1 if none.
  int IndexOf(std::string_view text, const CodePage& cp) const;
  bool operator==(const TStringList& other) const;

private:
  void Keep(const TextBlock& block);
  void KeepAllOf(const TStringList& other);
  std::string_view Store(std::string_view text);
  void Check(std::size_t index) const;
  static TEntry Pack(std::string_view text, std::vector<std::string_view>& aside);
  std::string_view At(std::size_t index) const noexcept { return Entries()[index]; }
  // Turns offsets into words, for an entry offsets cannot express.
  void ToWords();
  // Turns fields by their line into fields by their offset, before the list changes.
  void ToFields();
  // Empties the list for fields by the lines of `lines`, `count` of them, with `entries` deltas.
  void AdoptLineStarts(const TStringList& lines, std::size_t entries, std::size_t count);
  const TOffsets& Offsets() const noexcept;
  // The offsets, to change: no longer shared with another list.
  TOffsets& OwnOffsets();
  // Gives every entry its own word or offset, before one of them changes.
  void Spell();
  // Whether entry `otherIndex` of `other` can be taken as its offset.
  bool TakesOffsetOf(const TStringList& other) const noexcept;
  void AppendOffset(std::uint32_t offset);
  void Append(std::string_view text);
  void Set(std::size_t index, std::string_view text);

  void BlocksChanged();

  TEntryRule rule_ = TEntryRule::Word;
  // Words: one per entry, or none at all while every entry is empty.
  std::vector<TEntry> items_;
  // Offsets into home_: one per entry, or none at all while every entry is empty. Shared between copies
  // of a list, and with the columns cut from a list of lines, until one of them changes.
  std::shared_ptr<TOffsets> offsets_;
  // Fields by their line: one per entry, by 2 bytes or by 1 (never both), or none at all while every
  // entry is empty; the starts of the lines they come from (line 0 the header).
  TDeltas deltas_;
  TShortDeltas shortDeltas_;
  std::shared_ptr<const TOffsets> lineStarts_;
  const TText* home_ = nullptr;  // with offsets, the text they point into (kept in blocks_)
  std::size_t count_ = 0;
  std::vector<std::string_view> aside_;  // texts no word can hold
  std::vector<TextBlock> blocks_;       // every block an entry may point into, each once
  std::unordered_set<const TText*> blockSet_;  // the same, once there are many
  std::shared_ptr<TText> arena_;        // current block for copies, filled up to arenaUsed_
  std::size_t arenaUsed_ = 0;
  // A stamp names one state of blocks_; lists remember the stamps of the lists whose blocks they
  // already keep, so taking entries one by one from a list costs nothing after the first.
  std::uint64_t stamp_ = 0;
  std::uint64_t keptStamp_ = 0;
};

}  // namespace jumelor
