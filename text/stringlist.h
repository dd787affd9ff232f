// The list of texts the whole program works on: ordered, indexed from 0, never sorted, duplicates allowed.
//
// Entries are views into immutable byte blocks that the list keeps alive, so a whole file's text becomes
// lines, and lines become fields, without a copy per entry: lists hand entries to one another by sharing
// the blocks. Only Put/Add with plain text copy bytes (into the list's own append-only blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <span>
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

class TStringList {
public:
  TStringList() = default;
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);
  // A moved-from list is empty and may be used again.
  TStringList(TStringList&& other) noexcept;
  TStringList& operator=(TStringList&& other) noexcept;

  std::size_t Count() const noexcept { return items_.size(); }
  bool Empty() const noexcept { return items_.empty(); }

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
  std::span<const std::string_view> Entries() const noexcept { return items_; }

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

  void BlocksChanged();

  std::vector<std::string_view> items_;
  std::vector<TextBlock> blocks_;       // every block an entry may point into, each once
  std::unordered_set<const std::string*> blockSet_;  // the same, once there are many
  std::shared_ptr<std::string> arena_;  // current block for copies; appended only within its capacity
  // A stamp names one state of blocks_; lists remember the stamps of the lists whose blocks they
  // already keep, so taking entries one by one from a list costs nothing after the first.
  std::uint64_t stamp_ = 0;
  std::uint64_t keptStamp_ = 0;
};

}  // namespace jumelor
