#include "load/load.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "load/columns.h"
#include "text/codepage.h"
#include "text/decode.h"
#include "text/fields.h"
#include "text/fileio.h"
#include "text/phases.h"
#include "text/scan.h"

namespace jumelor {

namespace {

constexpr char Delimiter = ';';

// The sentence that names what the file shows of a missing column's cause; empty when it shows nothing.
std::string HintSentence(const THeaderHint& hint, const std::string& file) {
  constexpr std::string_view SaveAgain = "enregistrez-le de nouveau au format CSV avec le point-virgule comme séparateur";
  switch (hint.Kind) {
    case THintKind::None:
      return {};
    case THintKind::Workbook:
      return "Le fichier " + file + " est un classeur de tableur (xlsx, ods ou xls), pas un fichier texte : ouvrez-le "
             "dans le tableur et enregistrez-le au format CSV avec le point-virgule comme séparateur.";
    case THintKind::Archive:
      return "Le fichier " + file + " est une archive compressée (zip), pas un fichier texte : extrayez-en le fichier "
             "à charger.";
    case THintKind::Pdf:
      return "Le fichier " + file + " est un document PDF, pas un fichier texte : exportez de nouveau les données au "
             "format CSV, avec le point-virgule comme séparateur.";
    case THintKind::Commas:
    case THintKind::Tabs:
      return "Le fichier " + file + " est séparé par des " +
             (hint.Kind == THintKind::Commas ? "virgules" : "tabulations") +
             (hint.Quoted ? ", avec des guillemets autour des textes : " + std::string(SaveAgain) + " et sans guillemets."
                          : " : " + std::string(SaveAgain) + ".");
    case THintKind::Quoted:
      return "Le fichier " + file + " a été enregistré avec des guillemets autour de chaque texte : enregistrez-le de "
             "nouveau au format CSV sans guillemets autour des textes.";
    case THintKind::HeaderBelow:
      return "Dans le fichier " + file + ", la ligne des noms de champs semble être la ligne " +
             std::to_string(hint.Line) + " et non la première : supprimez les lignes qui la précèdent.";
    case THintKind::OtherInput:
      return "Le fichier " + file + " " + std::string(hint.Other->Resembles) + " : il se charge avec le bouton « " +
             std::string(hint.Other->Button) + " » (option " + std::string(hint.Other->Option) + " de jumelor-cli).";
  }
  return {};
}

TLoadResult Failure(TLoadStatus status, int field = 0, std::size_t line = 0, std::size_t fieldsOnLine = 0) {
  TLoadResult r;
  r.Status = status;
  r.Field = field;
  r.Line = line;
  r.FieldsOnLine = fieldsOnLine;
  return r;
}

}  // namespace

namespace {

// --- The header ------------------------------------------------------------------------------------

// How the configured fields lie in every data line.
struct TLayout {
  std::size_t Used = 0;                  // fields cut from each line: up to the last configured one
  std::vector<int> ListOf;               // for each of those fields, the list it feeds (1-based), or 0
  std::size_t Required = 0;              // fields a line must hold for every required list to be fed
  std::vector<std::int32_t> Position;    // of each list cut, its field (the column index), or -1
  int Fields = 0;                        // N: lists 1..N-1 are required
  std::vector<int> Optional;             // the lists a line may leave empty: N and the extra fields
  int Cut = 0;                           // lists cut: N, or N and the extra ones
};

// Finds the configured names in the header: the column index and the layout of the data lines, or the
// failure (a name missing, a field-name list too short).
TLoadStatus ReadHeader(std::string_view header, const TInputState& state, const CodePage& cp, TColumnIndex& index,
                       TLayout& layout, int& field) {
  const int n = state.Def.N;
  // Each configured name takes the first header entry, from the left, that equals it and that no
  // earlier name has taken; its index is that entry's own position, so names listed out of header
  // order still get their own column. One pass over the header hands each entry to the first name
  // still waiting for an entry of its text, which gives the same columns as looking the names up one
  // after the other, without holding the entries: a header may hold millions of them.
  const std::size_t listed = std::min(state.FieldNames.Count(), static_cast<std::size_t>(n));
  const int extra = state.Def.Extra;
  std::vector<std::string> keys;
  std::vector<int> keyList;  // the list each key feeds
  keys.reserve(listed);
  // Folding a..z changes no case-insensitive key, so the header's entries need no folding of their own.
  for (std::size_t k = 0; k < listed; ++k) {
    keys.push_back(cp.LookupKey(Fold(state.FieldNames[k])));
    keyList.push_back(static_cast<int>(k) + 1);
  }
  // The extra fields come after the others, so that they never take a column one of those needs; an
  // empty line names none (a field-name file may end with a blank line).
  if (listed == static_cast<std::size_t>(n))
    for (int x = 1; x <= extra; ++x) {
      const std::size_t at = static_cast<std::size_t>(n + x - 1);
      if (at >= state.FieldNames.Count() || state.FieldNames[at].empty()) continue;
      keys.push_back(cp.LookupKey(Fold(state.FieldNames[at])));
      keyList.push_back(n + x);
    }
  // An entry many times longer than every name cannot equal one: it is not keyed at all, so that a
  // header of one enormous entry costs no copy of it.
  std::size_t longestName = 0;
  for (std::size_t k = 0; k < listed + static_cast<std::size_t>(extra) && k < state.FieldNames.Count(); ++k)
    longestName = std::max(longestName, state.FieldNames[k].size());
  const std::size_t longestEntry = 4 * longestName + 16;
  std::vector<std::int32_t> position(static_cast<std::size_t>(n + extra) + 1, -1);  // by list
  std::vector<bool> found(keys.size(), false);
  std::size_t waiting = keys.size();
  std::size_t from = 0;
  for (std::int32_t p = 0; waiting > 0; ++p) {
    const std::size_t at = header.find(Delimiter, from);
    const std::string_view entry = Trim(header.substr(from, at == std::string_view::npos ? at : at - from));
    if (entry.size() <= longestEntry) {
      const std::string key = cp.LookupKey(entry);
      for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!found[k] && keys[k] == key) {
          found[k] = true;
          position[static_cast<std::size_t>(keyList[k])] = p;
          --waiting;
          break;
        }
      }
    }
    // Positions past the largest column index cannot be recorded: such entries are never found.
    if (at == std::string_view::npos || p == std::numeric_limits<std::int32_t>::max()) break;
    from = at + 1;
  }
  for (int k = 1; k <= n; ++k) {
    field = k;
    if (static_cast<std::size_t>(k - 1) >= listed) return TLoadStatus::FieldNamesTooShort;
    if (position[static_cast<std::size_t>(k)] < 0) return TLoadStatus::MissingColumn;
    index[k] = position[static_cast<std::size_t>(k)];
  }
  field = 0;
  // The extra fields are cut only when the header holds one of them.
  bool anyExtra = false;
  for (int k = n + 1; k <= n + extra; ++k) anyExtra = anyExtra || position[static_cast<std::size_t>(k)] >= 0;
  layout.Cut = anyExtra ? n + extra : n;

  // Only the fields up to the last one used are cut out of each line, so a line of millions of fields
  // costs nothing beyond its text. A line that ends before them holds exactly the fields cut.
  layout.Fields = n;
  for (int k = 1; k <= layout.Cut; ++k) {
    const std::int32_t at = position[static_cast<std::size_t>(k)];
    layout.Position.push_back(at);
    if (k >= n) layout.Optional.push_back(k);
    if (at < 0) continue;
    layout.Used = std::max(layout.Used, static_cast<std::size_t>(at) + 1);
    if (k < n) layout.Required = std::max(layout.Required, static_cast<std::size_t>(at) + 1);
  }
  layout.ListOf.assign(layout.Used, 0);
  for (int k = 1; k <= layout.Cut; ++k)
    if (const std::int32_t at = position[static_cast<std::size_t>(k)]; at >= 0)
      layout.ListOf[static_cast<std::size_t>(at)] = k;
  return TLoadStatus::Ok;
}

// --- The lines -------------------------------------------------------------------------------------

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

template <class Offset>
void TCutter<Offset>::Header(std::string_view header) {
  int field = 0;
  const TLoadStatus status = ReadHeader(header, state_, cp_, index_, layout_, field);
  if (status != TLoadStatus::Ok) {
    failure_ = Failure(status, field);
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
        room[used_ + length] = ';';
        at = static_cast<Entry>(used_ - base);
        used_ += length + 1;
      }
      listAt[k][row] = at;
    }
    ++field;
    if (*q != ';') break;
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
        failure_ = Failure(TLoadStatus::ShortLine, k, lines_ + 1, field);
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
      TLoadResult r = Failure(TLoadStatus::TooManyLines);
      r.Lines = lines_;
      r.Bytes = bytes_;
      r.Need = std::max(need, outgrown_ ? guard_ : 0);
      r.Times = limits_.TimesTheFile;
      return r;
    }
  }
  if (lines_ == 0) {
    state.Loaded = false;
    return Failure(TLoadStatus::NoLine);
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

// The pieces of the text as the reader gives them, each in a buffer of its own from kHeadroom on, the
// next ones read and decoded on a thread of their own while the last one is cut.
class TPiecesAhead {
public:
  // Room left before each piece's text, for the start of a line the previous piece left uncut.
  static constexpr std::size_t kHeadroom = std::size_t{64} << 10;

  struct TPiece {
    TPodArray<char>* Buffer = nullptr;
    TTextReader::TStep Step = TTextReader::TStep::End;
    std::exception_ptr Error;
  };

  TPiecesAhead(TTextReader& reader, bool ahead) : reader_(reader), buffers_(ahead ? 3 : 1) {
    for (TPodArray<char>& b : buffers_) free_.push_back(&b);
    if (ahead) thread_ = std::thread([this] { Read(); });
  }
  ~TPiecesAhead() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  TPiecesAhead(const TPiecesAhead&) = delete;
  TPiecesAhead& operator=(const TPiecesAhead&) = delete;

  // The next piece; throws what reading it threw (EFileError).
  TPiece Next() {
    TPiece piece;
    if (!thread_.joinable()) {
      piece = ReadOne(buffers_.front());
    } else {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !ready_.empty(); });
      piece = ready_.front();
      ready_.pop_front();
    }
    if (piece.Error) std::rethrow_exception(piece.Error);
    return piece;
  }
  // The piece's buffer may be filled again.
  void Done(TPodArray<char>* buffer) {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      free_.push_back(buffer);
    }
    changed_.notify_all();
  }

private:
  TPiece ReadOne(TPodArray<char>& buffer) {
    TPiece piece{&buffer, TTextReader::TStep::End, nullptr};
    try {
      piece.Step = reader_.Next(buffer, kHeadroom);
    } catch (...) {
      piece.Error = std::current_exception();
    }
    return piece;
  }
  void Read() {
    for (;;) {
      TPodArray<char>* buffer;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
        if (stop_) return;
        buffer = free_.front();
        free_.pop_front();
      }
      const TPiece piece = ReadOne(*buffer);
      {
        std::lock_guard lock(mutex_);
        ready_.push_back(piece);
      }
      changed_.notify_all();
      if (piece.Error || piece.Step == TTextReader::TStep::End) return;
    }
  }

  TTextReader& reader_;
  std::vector<TPodArray<char>> buffers_;
  std::deque<TPodArray<char>*> free_;
  std::deque<TPiece> ready_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::thread thread_;
};

// Cuts the text piece after piece; the text is dropped and cut again from its start if the reader
// finds it to be 8-bit text after all.
template <class Offset>
TLoadResult Cut(TInputState& state, const CodePage& cp, const TLoadLimits& limits,
                std::span<const TInputState* const> others, TTextReader& reader, std::size_t fileSize) {
  std::optional<TCutter<Offset>> cutter(std::in_place, state, cp, limits, fileSize);
  // The start of the text, for the cause of a missing column.
  std::string hint;
  // The start of a line that a piece left uncut, when too long for the room before the next piece.
  TPodArray<char> carry;
  std::size_t carried = 0;
  TPiecesAhead pieces(reader, limits.ReadAhead && limits.PieceBytes >= (std::size_t{1} << 20) && HardwareThreads() > 1);
  for (;;) {
    TPiecesAhead::TPiece piece;
    try {
      piece = pieces.Next();
    } catch (const EFileError&) {
      state.Loaded = false;
      return Failure(TLoadStatus::Unreadable);
    }
    if (piece.Step == TTextReader::TStep::Again) {
      cutter.emplace(state, cp, limits, fileSize);
      hint.clear();
      carried = 0;
      pieces.Done(piece.Buffer);
      continue;
    }
    if (const TextBlock& whole = reader.Whole()) {
      const std::string_view all = *whole;
      hint.assign(all.substr(0, HintTextBytes));
      cutter->Feed(all.data(), all.size(), 0, true);
      break;
    }
    TPodArray<char>& buffer = *piece.Buffer;
    const std::size_t from = TPiecesAhead::kHeadroom;
    const std::size_t length = buffer.size() - from;
    if (hint.size() < HintTextBytes)
      hint.append(buffer.data() + from, std::min(length, HintTextBytes - hint.size()));
    // The uncut start of a line goes before the piece: in its room, or the piece after it.
    char* data;
    std::size_t n;
    if (carried <= from) {
      if (carried > 0) std::memcpy(buffer.data() + from - carried, carry.data(), carried);
      data = buffer.data() + from - carried;
      n = carried + length;
    } else {
      // A line this long may run to the end of the file: room for that at once, taken as it is written,
      // rather than a chain of copies each twice the last.
      if (carried + length + TText::kPadding > carry.capacity())
        carry.reserve(std::max({carried + length + TText::kPadding, 2 * carry.capacity(), fileSize + TText::kPadding}));
      carry.resize_uninitialized(carried + length);
      std::memcpy(carry.data() + carried, buffer.data() + from, length);
      data = carry.data();
      n = carried + length;
    }
    const bool last = piece.Step == TTextReader::TStep::End;
    if (last) {
      // The padding ends the last line; both buffers have room for it.
      std::memset(data + n, '\n', TText::kPadding);
      cutter->Feed(data, n, carried, true);
      break;
    }
    const std::size_t used = cutter->Feed(data, n, carried, false);
    // What is left is the start of a line: kept for the next piece.
    const std::size_t left = n - used;
    if (data != carry.data()) {
      carry.reserve(std::max(left + TText::kPadding, carry.capacity()));
      if (left > 0) std::memcpy(carry.data(), data + used, left);
    } else if (used > 0) {
      std::memmove(carry.data(), carry.data() + used, left);
    }
    carry.resize_uninitialized(left);
    carried = left;
    pieces.Done(piece.Buffer);
  }
  return cutter->Finish(state, hint, reader.Stored(), others);
}

}  // namespace

TLoadResult LoadInput(TInputState& state, const CodePage& cp, const TLoadLimits& limits,
                      std::span<const TInputState* const> others) {
  // Everything is built aside and put in at the end, so a failed load leaves the input as it was (only
  // the loaded flag drops) and the lists never differ in length.
  std::unique_ptr<TTextReader> reader;
  try {
    if (state.FileName.empty())
      throw EFileError(state.FileName, os::Error{os::ErrorKind::NotFound, 0, {}}, "Nom de fichier vide.");
    reader = std::make_unique<TTextReader>(state.FileName, cp, HintFileStartBytes, limits.PieceBytes);
  } catch (const EFileError&) {
    state.Loaded = false;
    return Failure(TLoadStatus::Unreadable);
  }
  // The kept fields are at most the text, which 8-bit text read as UTF-8 may make three times the file.
  const std::size_t size = reader->Whole() ? reader->Whole()->size() : reader->FileSize();
  try {
    const TLoadResult r = size < (kNoOffset - 4096) / 3 ? Cut<std::uint32_t>(state, cp, limits, others, *reader, size)
                                                        : Cut<std::uint64_t>(state, cp, limits, others, *reader, size);
    phases::Mark("chargement");
    return r;
  } catch (const std::bad_alloc&) {
    // Memory for what the file keeps could not be had: the file cannot be loaded, as when its reading
    // lacks memory; nothing of the input changed.
    state.Loaded = false;
    return Failure(TLoadStatus::Unreadable);
  }
}

std::string LoadMessage(const TLoadResult& result, const TInputState& state, const CodePage& cp) {
  // Data text (configured names) is in the code page, file names as the system gives them; messages are
  // UTF-8. Under a UTF-8 code page the data may still be malformed (a field-name file is taken byte for
  // byte): its bad sequences become "?" so the message itself is always well-formed.
  auto shown = [&](std::string_view data) { return cp.ForMessage(data); };
  const std::string file = FileNameForMessage(state.FileName, cp);
  auto configuredName = [&](int k) { return shown(state.FieldNames[static_cast<std::size_t>(k - 1)]); };
  const std::string fieldFile(state.Def.FieldFileName);

  switch (result.Status) {
    case TLoadStatus::Ok:
      return {};
    case TLoadStatus::Unreadable:
      return "Impossible de charger " + file;
    case TLoadStatus::NoLine:
      return "Impossible de charger " + file +
             " : le fichier ne contient aucune ligne, pas même la ligne des noms de champs.";
    case TLoadStatus::ShortLine: {
      const std::size_t count = result.FieldsOnLine;
      return "Impossible de charger " + file + " : à la ligne " + std::to_string(result.Line) +
             ", le champ " + configuredName(result.Field) + " manque (la ligne compte " +
             std::to_string(count) + (count > 1 ? " champs" : " champ") + ").";
    }
    case TLoadStatus::TooManyLines: {
      const auto megabytes = [](std::size_t bytes) {
        return std::to_string(std::max<std::size_t>(1, (bytes + (1 << 19)) >> 20));
      };
      return "Impossible de charger " + file + " : ce fichier de " + megabytes(result.Bytes) + " Mo compte " +
             std::to_string(result.Lines) + " lignes, bien trop courtes ; le charger demanderait environ " +
             megabytes(result.Need) + " Mo de mémoire, plus de " + std::to_string(result.Times) +
             " fois sa taille.";
    }
    case TLoadStatus::FieldNamesTooShort: {
      const std::size_t held = state.FieldNames.Count();
      const std::string holds =
          held == 0 ? "ne donne aucun nom de champ"
                    : "ne donne que " + std::to_string(held) + (held > 1 ? " noms de champs" : " nom de champ");
      return "Le fichier " + fieldFile + " " + holds + " (un par ligne) ; il en faut " +
             std::to_string(state.Def.N) + " pour charger " + file + ". Complétez-le. L'application va se terminer.";
    }
    case TLoadStatus::MissingColumn: {
      std::string message = "Champ " + configuredName(result.Field) + std::string(state.Def.NotFoundText) +
                            " Si ce champ a changé de nom, modifiez le fichier " + fieldFile +
                            " en conséquence. L'application va se terminer.";
      // On a line of its own in the window's box; the command line shows one line per message.
      if (const std::string hint = HintSentence(result.Hint, file); !hint.empty()) message += "\n" + hint;
      return message;
    }
  }
  return {};
}

}  // namespace jumelor
