// The list of texts the whole program works on: ordered, indexed from 0, never sorted, duplicates allowed.
//
// Entries are views into immutable byte blocks that the list keeps alive, so a whole file's text becomes
// lines, and lines become fields, without a copy per entry: lists hand entries to one another by sharing
// the blocks. Only Put/Add with plain text copy bytes (into the list's own append-only blocks).
//
// A file of short lines becomes tens of millions of entries, so each entry is one 8-byte word: the
// address of its text and its length. The rare text that does not fit the word (64 KiB or longer) is held
// aside and the word gives its place there. A list of nothing but empty entries (a result column not yet
// written) holds no words at all until one of them changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace jumelor {

class CodePage;

// Reading, replacing or removing at a position outside 0..Count()-1.
class EListError : public std::out_of_range {
public:
  EListError(std::ptrdiff_t index, std::size_t count);
  std::ptrdiff_t Index;
  std::size_t Count;
};

using TextBlock = std::shared_ptr<const std::string>;

// One entry as a list holds it: the text's address above the low 16 bits, its length in them; a length
// field of all ones means the text is held aside, at the place the upper bits give.
using TEntry = std::uint64_t;

// The entries of a list, read in place: valid until the list next changes.
class TEntries {
public:
  TEntries() = default;
  TEntries(const TEntry* words, const std::string_view* aside, std::size_t count) noexcept
      : words_(words), aside_(aside), count_(count) {}

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  std::string_view operator[](std::size_t i) const noexcept { return Text(Word(i)); }
  // The stored word of entry i, to be turned back into text by Text() of this same view.
  TEntry Word(std::size_t i) const noexcept { return words_ != nullptr ? words_[i] : 0; }
  std::string_view Text(TEntry w) const noexcept {
    const std::uint64_t n = w & kAsideMark;
    if (n != kAsideMark) [[likely]]
      return {reinterpret_cast<const char*>(static_cast<std::uintptr_t>(w >> kLengthBits)), n};
    return aside_[w >> kLengthBits];
  }
  // Where entry i lies, to ask for it ahead of reading it.
  const void* Address(std::size_t i) const noexcept { return words_ != nullptr ? words_ + i : nullptr; }

  static constexpr unsigned kLengthBits = 16;
  static constexpr std::uint64_t kAsideMark = (std::uint64_t{1} << kLengthBits) - 1;

private:
  const TEntry* words_ = nullptr;  // null: every entry is empty
  const std::string_view* aside_ = nullptr;
  std::size_t count_ = 0;
};

// The number of lines whole-text assignment cuts `text` into.
std::size_t CountLines(std::string_view text) noexcept;

class TStringList {
public:
  TStringList() = default;
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);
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
  // Appends entry `index` of `other` without copying its bytes.
  void AddFrom(const TStringList& other, std::size_t index);
  // Replaces entry `index` by entry `otherIndex` of `other`, without copying its bytes.
  void PutFrom(std::size_t index, const TStringList& other, std::size_t otherIndex);
  // Appends `part`, which must lie inside entry `index` of `other` (a field of a line, say), without
  // copying. Throws EListError when `index` is outside `other`, std::invalid_argument when `part` is not inside.
  void AddPart(const TStringList& other, std::size_t index, std::string_view part);
  // Appends `text`, which must lie inside `owner` (or be empty), without copying.
  void AddShared(std::string_view text, const TextBlock& owner);
  // Replaces entry `index` by `part`, which must lie inside the current entry (a trimmed form, say).
  void Narrow(std::size_t index, std::string_view part);
  // Removes entry `index`; later entries move down by one. Throws EListError outside 0..Count()-1.
  void Delete(std::size_t index);
  void Clear() noexcept;
  void Reserve(std::size_t n) { items_.reserve(n); }
  // Every entry in order, for loops over many entries; valid until the list next changes.
  TEntries Entries() const noexcept {
    return TEntries(items_.empty() ? nullptr : items_.data(), aside_.data(), count_);
  }

  // Whole-text assignment: empties the list, then cuts `text` into lines. A line ends at CR LF, at a
  // lone CR or at a lone LF; a break at the very end opens no further line; an empty text gives none.
  // Every other byte (tab, ";", NUL) stays inside its line. The list keeps `text` and points into it.
  void SetText(std::string text);
  void SetText(const TextBlock& text);

  // Reads the file's bytes, unchanged, as the whole text. Throws EFileError.
  void LoadFromFile(const std::string& path);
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
  // Gives every entry its own word, before one of them changes.
  void Spell();
  void Append(std::string_view text);
  void Set(std::size_t index, std::string_view text);

  void BlocksChanged();

  // One word per entry, or none at all while every entry is empty.
  std::vector<TEntry> items_;
  std::size_t count_ = 0;
  std::vector<std::string_view> aside_;  // texts no word can hold
  std::vector<TextBlock> blocks_;       // every block an entry may point into, each once
  std::unordered_set<const std::string*> blockSet_;  // the same, once there are many
  std::shared_ptr<std::string> arena_;  // current block for copies; appended only within its capacity
  // A stamp names one state of blocks_; lists remember the stamps of the lists whose blocks they
  // already keep, so taking entries one by one from a list costs nothing after the first.
  std::uint64_t stamp_ = 0;
  std::uint64_t keptStamp_ = 0;
};

// The bytes SaveToFile writes (every entry followed by CR LF), a megabyte or so at a time, so that a big
// list is never held twice: each Next() answers the following piece, an empty one once all are given.
// Valid while the list does not change.
class TSavedPieces {
public:
  explicit TSavedPieces(const TStringList& list) : entries_(list.Entries()) {}
  std::string_view Next();

private:
  TEntries entries_;
  std::size_t next_ = 0;
  std::string piece_;
};


}  // namespace jumelor
