#include "load/cutter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "load/hint.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/scan.h"

namespace jumelor {

template <class Offset>
void TCutter<Offset>::Header(std::string_view header) {
  int field = 0;
  const TLoadStatus status = ReadHeader(header, state_, cp_, index_, layout_, field);
  if (status != TLoadStatus::Ok) {
    failure_ = LoadFailure(status, field);
    CountOnly();
    return;
  }
  short_.Start(layout_.Cut);
  deltas_.Start(layout_.Cut);
  offsets_.Start(layout_.Cut);
  // Room for the whole text: only what is written of it takes memory.
  store_ = TText::WithRoom(fileSize_ + fileSize_ / 8 + 4096);
}

template <class Offset>
void TCutter<Offset>::MoreRows(std::size_t bytesSoFar) {
  // Room for as many rows as the rest of the file holds at the lines' length so far, a tenth more.
  std::size_t want = std::max<std::size_t>(2 * capacity_, 1024);
  if (rows_ > 0 && bytesSoFar > 0 && fileSize_ > bytesSoFar) {
    const double perRow = static_cast<double>(bytesSoFar) / static_cast<double>(rows_);
    const auto guess = static_cast<std::size_t>(static_cast<double>(fileSize_) / perRow * 1.1) + 1024;
    if (guess > capacity_) want = std::max(guess, capacity_ + 1024);
  }
  switch (width_) {
    case 1: short_.Resize(layout_.Cut, want); short_.Point(layout_); break;
    case 2: deltas_.Resize(layout_.Cut, want); deltas_.Point(layout_); break;
    default: offsets_.Resize(layout_.Cut, want); offsets_.Point(layout_); break;
  }
  if (width_ != 0) rowStarts_.resize_uninitialized(want + 1);
  capacity_ = want;
}

template <class Offset>
template <class From, class To>
void TCutter<Offset>::Widen(TEntryColumns<From>& from, TEntryColumns<To>& to, To empty, bool fromTextStart) {
  constexpr From kNone = static_cast<From>(~From{0});
  for (int k = 1; k <= layout_.Cut; ++k) {
    const TPodArray<From>& narrow = from.Lists[static_cast<std::size_t>(k)];
    TPodArray<To>& wide = to.Lists[static_cast<std::size_t>(k)];
    wide.resize_uninitialized(capacity_);
    for (std::size_t r = 0; r < rows_; ++r)
      wide[r] = narrow[r] == kNone ? empty
                                   : static_cast<To>((fromTextStart ? std::size_t{rowStarts_[r + 1]} : 0) + narrow[r]);
    from.Lists[static_cast<std::size_t>(k)].clear();
  }
  to.Point(layout_);
}

template <class Offset>
void TCutter<Offset>::MoreRoom(std::size_t bytes) {
  // Only 8-bit text read as UTF-8 grows past the room given at the start.
  const std::size_t want = std::max(used_ + bytes, 2 * store_->Capacity());
  store_->Grow(want, used_);
}

template <class Offset>
const char* TCutter<Offset>::Row(const char* p) {
  const char* q = nullptr;
  const std::size_t start = used_;
  if (width_ != 0) rowStarts_[rows_ + 1] = static_cast<std::uint32_t>(start);
  if (width_ == 1) {
    if (RowInto(p, q, short_, start)) return q;
    // A field of this row starts 255 bytes or more from the row's start: its bytes written so far go,
    // and it is cut again by 2 bytes.
    used_ = start;
    Widen(short_, deltas_, kNoDelta, false);
    width_ = 2;
  }
  if (width_ == 2) {
    if (RowInto(p, q, deltas_, start)) return q;
    // This row's fields reach 64 KiB: cut again by offsets.
    used_ = start;
    Widen(deltas_, offsets_, kEmpty, true);
    rowStarts_.clear();
    width_ = 0;
  }
  RowInto(p, q, offsets_, 0);
  return q;
}

template <class Offset>
template <class Entry>
bool TCutter<Offset>::RowInto(const char* p, const char*& q, TEntryColumns<Entry>& into, std::size_t base) {
  constexpr Entry kNone = static_cast<Entry>(~Entry{0});
  Entry* const* const listAt = into.At.data();
  const std::size_t row = rows_;
  for (Entry* const o : into.Optional) o[row] = kNone;
  std::size_t field = 0;
  const char* f = p;
  for (;;) {
    q = scan::FieldEnd(f);
    if (const int k = layout_.ListOf[field]) {
      // The field as trimmed: from its first byte above 0x20 to its last; an empty one is told by its
      // entry alone.
      const char* t = f;
      while (t < q && static_cast<unsigned char>(*t) <= 0x20) ++t;
      Entry at = kNone;
      if (t < q) {
        if (used_ - base >= kNone) return false;
        const char* e = q;
        while (static_cast<unsigned char>(e[-1]) <= 0x20) --e;
        const auto length = static_cast<std::size_t>(e - t);
        if (used_ + length + 1 > store_->Capacity()) MoreRoom(length + 1);
        char* const room = store_->Room();
        std::memcpy(room + used_, t, length);
        room[used_ + length] = kFieldSeparator;
        at = static_cast<Entry>(used_ - base);
        used_ += length + 1;
      }
      listAt[k][row] = at;
    }
    ++field;
    if (*q != kFieldSeparator) break;
    if (field == layout_.Used) {
      q = scan::LineEnd(q + 1);
      break;
    }
    f = q + 1;
  }
  if (field < layout_.Required) {
    for (int k = 1; k < layout_.Fields; ++k)
      if (static_cast<std::size_t>(layout_.Position[static_cast<std::size_t>(k - 1)]) >= field) {
        // The data line's number in the file: the header is line 1.
        failure_ = LoadFailure(TLoadStatus::ShortLine, k, lines_ + 1, field);
        CountOnly();
        return true;
      }
  }
  ++rows_;
  return true;
}

template <class Offset>
std::size_t TCutter<Offset>::Feed(const char* data, std::size_t n, std::size_t fresh, bool last) {
  const char* p = data;
  const char* const end = data + n;
  if (pendingLf_ && p < end) {
    // A CR LF pair cut by the end of the previous piece is one break.
    pendingLf_ = false;
    if (*p == '\n') {
      ++p;
      longest_ = std::max(longest_, lastLine_ + 1);
    }
  }
  const char* stop = end;
  if (!last) {
    // The lines that end before the last break are whole: it is searched for in the new bytes alone
    // (the bytes before them, left over by the last call, hold none).
    std::size_t i = n;
    const std::size_t low = std::max<std::size_t>(fresh, 1) - 1;
    while (i > low && data[i - 1] != '\n' && data[i - 1] != '\r') --i;
    if (i == low) {
      bytes_ += static_cast<std::size_t>(p - data);
      return static_cast<std::size_t>(p - data);
    }
    stop = data + i;
  }
  while (p < stop) {
    const char* q;
    if (countOnly_) {
      q = scan::LineEnd(p);
    } else if (lines_ == 0) {
      q = scan::LineEnd(p);
      Header(std::string_view(p, static_cast<std::size_t>(std::min(q, end) - p)));
    } else {
      if (rows_ == capacity_) MoreRows(bytes_ + static_cast<std::size_t>(p - data));
      q = Row(p);
    }
    ++lines_;
    const char* next;
    if (q >= end) {
      next = end;  // the text's last line, without a break
    } else if (*q == '\r') {
      if (q + 1 < end) {
        next = q + (q[1] == '\n' ? 2 : 1);
      } else {
        next = end;
        pendingLf_ = !last;
      }
    } else {
      next = q + 1;
    }
    lastLine_ = static_cast<std::size_t>(next - p);
    longest_ = std::max(longest_, lastLine_);
    p = next;
  }
  bytes_ += static_cast<std::size_t>(p - data);
  if (!countOnly_ && store_ && used_ + EntryBytes() > guard_) {
    outgrown_ = true;
    CountOnly();
  }
  return static_cast<std::size_t>(p - data);
}

template <class Offset>
TLoadResult TCutter<Offset>::Finish(TInputState& state, std::string_view hintText, std::string_view stored,
                                    std::span<const TInputState* const> others) {
  const int n = state.Def.N;
  // Past the floor, a file of lines so short that its tables would outgrow it many times is refused,
  // whatever else is wrong with it. Its measure is that of the file's text held whole with an entry a
  // line and a field (more than what is kept of it), so that the same files are refused as always.
  if (bytes_ >= limits_.FloorBytes || outgrown_) {
    const bool offsets = bytes_ < kNoOffset;
    const std::size_t line = offsets ? sizeof(std::uint32_t) : sizeof(TEntry);
    const std::size_t field = longest_ < kNoDelta && offsets ? sizeof(std::uint16_t) : line;
    const std::size_t need = bytes_ + lines_ * (line + field * static_cast<std::size_t>(n));
    if (outgrown_ || need > limits_.TimesTheFile * bytes_) {
      state.Loaded = false;
      TLoadResult r = LoadFailure(TLoadStatus::TooManyLines);
      r.Lines = lines_;
      r.Bytes = bytes_;
      r.Need = std::max(need, outgrown_ ? guard_ : 0);
      r.Times = limits_.TimesTheFile;
      return r;
    }
  }
  if (lines_ == 0) {
    state.Loaded = false;
    return LoadFailure(TLoadStatus::NoLine);
  }
  if (failure_.Status == TLoadStatus::MissingColumn) {
    // Ends the program: the loaded flag stays as it was.
    TLoadResult r = failure_;
    r.Hint = DiagnoseHeader(stored, hintText, state, others, cp_);
    return r;
  }
  if (failure_.Status != TLoadStatus::Ok) {
    state.Loaded = false;
    return failure_;
  }

  const std::size_t rows = rows_;
  store_->Seal(0, used_);
  const TextBlock kept = std::move(store_);
  TColumnTable columns(state.Def.M);
  if (width_ != 0) {
    rowStarts_.resize_uninitialized(rows + 1);
    rowStarts_[0] = 0;
    TStringList starts;
    starts.Adopt(kept, TEntryRule::Line, std::move(rowStarts_), rows + 1);
    const auto adopt = [&](auto& lists) {
      for (int k = 1; k <= layout_.Cut; ++k) {
        auto& entries = lists.Lists[static_cast<std::size_t>(k)];
        entries.resize_uninitialized(rows);
        columns[k].AdoptFieldsOfLines(starts, std::move(entries), rows);
      }
    };
    if (width_ == 1) adopt(short_);
    else adopt(deltas_);
  }
  for (int k = 1; k <= layout_.Cut && width_ == 0; ++k) {
    TPodArray<Offset>& entries = offsets_.Lists[static_cast<std::size_t>(k)];
    entries.resize_uninitialized(rows);
    if constexpr (sizeof(Offset) == sizeof(std::uint32_t)) {
      columns[k].Adopt(kept, TEntryRule::Field, std::move(entries), rows);
    } else {
      // A text of 4 GiB or more cannot be held in offsets: its entries are words.
      columns[k].Reserve(rows);
      for (std::size_t r = 0; r < rows; ++r) {
        if (entries[r] == kEmpty) {
          columns[k].AddShared({}, kept);
        } else {
          const char* at = kept->data() + entries[r];
          columns[k].AddShared({at, static_cast<std::size_t>(scan::FieldEnd(at) - at)}, kept);
        }
      }
      entries.clear();
    }
  }
  for (int k = layout_.Cut + 1; k <= state.Def.M; ++k) columns[k].AddEmpty(rows);
  offsets_.Clear();

  state.Lines.SetCount(lines_);
  state.ColumnIndex = index_;
  state.Columns = std::move(columns);
  state.Loaded = true;
  return {};
}

template class TCutter<std::uint32_t>;
template class TCutter<std::uint64_t>;

}  // namespace jumelor
