// The cutter: turns the pieces of text a load reads into what it keeps, the configured fields of each
// data line, trimmed, and the count of the lines; then, once the text is complete, into the input's
// column table, or the load's failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/bigbuffer.h"
#include "load/header.h"
#include "load/load.h"
#include "load/tables.h"
#include "text/stringlist.h"
#include "text/textblock.h"

namespace jumelor {

class CodePage;

// A failed load's result.
inline TLoadResult LoadFailure(TLoadStatus status, int field = 0, std::size_t line = 0, std::size_t fieldsOnLine = 0) {
  TLoadResult r;
  r.Status = status;
  r.Field = field;
  r.Line = line;
  r.FieldsOnLine = fieldsOnLine;
  return r;
}

// What a load keeps is cut from the text as it is read: the lines are counted, and of each data line
// only the configured fields are kept, trimmed, one after the other in a text of their own, each
// followed by ";" so that a list of fields points at it there. Nothing else of the file stays once its
// piece is cut. A field is told by its place among its row's fields, with 4 bytes a row for where they
// start: by 1 byte as long as every field starts within 255 bytes of its row's start, by 2 from the first
// row that does not and as long as no row's fields reach 64 KiB; from the first that does, by its
// offset in the text (`Offset`: 32 bits but for files whose text may reach 4 GiB, which keep no row
// starts). Each change of width rewrites the entries kept so far, once.
template <class Entry>
struct TEntryColumns {
  std::vector<TPodArray<Entry>> Lists;  // by list, 1-based
  std::vector<Entry*> At;               // where each list's entries are written
  std::vector<Entry*> Optional;         // the same for the lists a line may leave empty

  void Start(int cut) {
    Lists.resize(static_cast<std::size_t>(cut) + 1);
    At.assign(static_cast<std::size_t>(cut) + 1, nullptr);
  }
  void Resize(int cut, std::size_t rows) {
    for (int k = 1; k <= cut; ++k) Lists[static_cast<std::size_t>(k)].resize_uninitialized(rows);
  }
  void Point(const TLayout& layout) {
    for (int k = 1; k <= layout.Cut; ++k) At[static_cast<std::size_t>(k)] = Lists[static_cast<std::size_t>(k)].data();
    Optional.clear();
    for (const int k : layout.Optional) Optional.push_back(At[static_cast<std::size_t>(k)]);
  }
  void Clear() { Lists.clear(); }
};

template <class Offset>
class TCutter {
public:
  TCutter(const TInputState& state, const CodePage& cp, const TLoadLimits& limits, std::size_t fileSize)
      : state_(state), cp_(cp), limits_(limits), fileSize_(fileSize), index_(state.Def.N) {
    // No more than the file's text is ever kept (one separator more at most).
    guard_ = limits.TimesTheFile * std::max(fileSize, limits.FloorBytes);
  }

  // Cuts the whole lines that start in data[0, n), of which the bytes from `fresh` on are new since the
  // last call; answers how many bytes were used. `last`: the text ends at n (padded after it), so its
  // last line, even without a break, is whole.
  std::size_t Feed(const char* data, std::size_t n, std::size_t fresh, bool last);
  // The load's outcome once the text is complete; fills `state` on success.
  TLoadResult Finish(TInputState& state, std::string_view hintText, std::string_view stored,
                     std::span<const TInputState* const> others);

private:
  static constexpr Offset kEmpty = static_cast<Offset>(~Offset{0});
  void Header(std::string_view header);
  // Cuts the next data line from p; answers the end of its fields' scan (its break, or the padding).
  const char* Row(const char* p);
  // The same into lists of `Entry`, each entry the field's place less `base`; false when an entry
  // cannot tell it (a field too far from its row's start), the row then to be cut again.
  template <class Entry>
  bool RowInto(const char* p, const char*& q, TEntryColumns<Entry>& into, std::size_t base);
  // The entries kept so far, `from` 1 byte to 2, or from 1 or 2 bytes to offsets: once and for all.
  template <class From, class To>
  void Widen(TEntryColumns<From>& from, TEntryColumns<To>& to, To empty, bool fromTextStart);
  std::size_t EntryBytes() const noexcept {
    return rows_ * (width_ != 0 ? sizeof(std::uint32_t) + width_ * static_cast<std::size_t>(layout_.Cut)
                                : sizeof(Offset) * static_cast<std::size_t>(layout_.Cut));
  }
  void MoreRows(std::size_t bytesSoFar);
  void MoreRoom(std::size_t bytes);
  // Stops keeping anything: only the lines are counted on, for the message.
  void CountOnly() {
    countOnly_ = true;
    store_.reset();
    short_.Clear();
    deltas_.Clear();
    offsets_.Clear();
    rowStarts_.clear();
  }

  const TInputState& state_;
  const CodePage& cp_;
  const TLoadLimits& limits_;
  std::size_t fileSize_;
  std::size_t guard_ = 0;
  // The text as a whole: its lines, bytes and longest line (with its break).
  std::size_t lines_ = 0;
  std::size_t bytes_ = 0;
  std::size_t longest_ = 0;
  bool pendingLf_ = false;  // the last line cut ended at a CR that the next byte may pair with
  std::size_t lastLine_ = 0;  // the length of the last line cut, with its break
  bool countOnly_ = false;
  bool outgrown_ = false;   // what it keeps outgrew what the file may take
  TLoadResult failure_;     // the first fault found in the header or a data line
  TColumnIndex index_;
  TLayout layout_;
  // Bytes an entry: 1 or 2 beside the rows' starts, 0 for offsets.
  std::size_t width_ = sizeof(Offset) == sizeof(std::uint32_t) ? 1 : 0;
  TEntryColumns<std::uint8_t> short_;
  TEntryColumns<std::uint16_t> deltas_;
  TEntryColumns<Offset> offsets_;
  TOffsets rowStarts_;        // with 1- or 2-byte entries, where row r's fields start (r + 1; 0 unused)
  std::size_t rows_ = 0;
  std::size_t capacity_ = 0;  // rows the columns have room for
  std::shared_ptr<TText> store_;
  std::size_t used_ = 0;      // bytes of store_ written
};

// Both widths of `Offset` are made once, in cutter.cpp; LoadInput picks one by the size of the file.
extern template class TCutter<std::uint32_t>;
extern template class TCutter<std::uint64_t>;

}  // namespace jumelor
