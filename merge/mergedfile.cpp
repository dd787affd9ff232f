#include "merge/mergedfile.h"

#include <algorithm>
#include <cstring>

#include "merge/merge.h"
#include "text/fields.h"
#include "base/parallel.h"
#include "text/putbytes.h"

namespace jumelor {

std::span<const TMergedField> MergedFields(bool students) noexcept {
  if (students) return StudentMergedFields;
  return TeacherMergedFields;
}

std::string MergedHeader(bool students) {
  std::string header;
  for (const TMergedField& f : MergedFields(students)) {
    if (!header.empty()) header += kFieldSeparator;
    header += f.Name;
  }
  return header;
}

namespace {

constexpr std::size_t kMaxSlots = 1 + Guardians;

}  // namespace

TMergedPieces::TMergedPieces(const TColumnTable& pronote, const TColumnTable& ent, const TResultSlots& slots,
                             std::size_t pieceSize)
    : fields_(MergedFields(slots.Students())), slots_(slots),
      rows_(CheckedRows(pronote, slots.Students() ? StudentFields : TeacherFields,
                        slots.Students() ? "élèves" : "professeurs")),
      header_(MergedHeader(slots.Students()) + "\r\n"), pieceSize_(std::max<std::size_t>(pieceSize, 1)) {
  if (slots.Rows() != rows_) throw std::invalid_argument("les identifiants trouvés ne valent pas pour cet export");
  // The slots' ENT rows are read only while there are any: a merge over an ENT table without rows finds none.
  if (ent.Lists() >= EntId) entId_ = ent.View(EntId);
  for (const TMergedField& f : fields_) lists_.push_back(f.List != 0 ? pronote.View(f.List) : TColumnView());
  // As many rows a piece as lines sampled over the whole table foretell.
  constexpr std::size_t kSample = 1024;
  const std::size_t stride = std::max<std::size_t>(1, rows_ / kSample);
  std::size_t sampled = 0, samples = 0;
  for (std::size_t r = 0; r < rows_; r += stride, ++samples) sampled += LineLength(r) + 2;
  rowsPerPiece_ = samples == 0 ? 1 : std::max<std::size_t>(1, pieceSize_ / (sampled / samples + 1));
}

// The length of a row's line, less its CR LF.
std::size_t TMergedPieces::LineLength(std::size_t r) const {
  std::uint32_t slot[kMaxSlots];
  slots_.SlotsOf(r, slot);
  std::size_t n = fields_.size() - 1;
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    if (fields_[f].List != 0) {
      n += lists_[f][r].size();
      continue;
    }
    const std::uint32_t e = slot[fields_[f].Slot];
    if (e != kNoRow) n += e == TResultSlots::kCarried ? slots_.Carried(r, fields_[f].Slot).size() : entId_[e].size();
  }
  return n;
}

// Writes rows [from, to), each followed by CR LF, at `at` of `out`, as long as they fit before `end`;
// answers where the next would go, and in `next` the first row not written.
std::size_t TMergedPieces::WriteRows(std::size_t from, std::size_t to, char* out, std::size_t at, std::size_t end,
                                     std::size_t& next) const {
  // The identifiers lie all over the ENT table, and nineteen lists read side by side are more streams
  // than the processor follows by itself. So rows go in batches: where every value of the batch is kept
  // is asked for first, then its bytes, and only then are the lines written, while it all is near.
  constexpr std::size_t kRows = 128;
  const int width = slots_.Width();
  std::uint32_t slot[kRows][kMaxSlots];
  for (std::size_t start = from; start < to; start += kRows) {
    const std::size_t n = std::min(kRows, to - start);
    for (std::size_t i = 0; i < n; ++i) {
      slots_.SlotsOf(start + i, slot[i]);
      for (int k = 0; k < width; ++k)
        if (slot[i][k] < TResultSlots::kCarried) entId_.PrefetchEntry(slot[i][k]);
    }
    for (std::size_t f = 0; f < fields_.size(); ++f)
      if (fields_[f].List != 0)
        for (std::size_t i = 0; i < n; i += 16) lists_[f].PrefetchEntry(start + i);
    for (std::size_t i = 0; i < n; ++i) {
      for (int k = 0; k < width; ++k)
        if (slot[i][k] < TResultSlots::kCarried) entId_.PrefetchText(slot[i][k]);
      for (std::size_t f = 0; f < fields_.size(); ++f)
        if (fields_[f].List != 0) lists_[f].PrefetchText(start + i);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t r = start + i;
      std::string_view values[std::size(StudentMergedFields)];
      std::size_t need = fields_.size() + 1;
      for (std::size_t f = 0; f < fields_.size(); ++f) {
        if (fields_[f].List != 0) {
          if (!lists_[f].IsEmpty(r)) values[f] = lists_[f][r];
        } else if (const std::uint32_t e = slot[i][fields_[f].Slot]; e != kNoRow) {
          values[f] = e == TResultSlots::kCarried ? slots_.Carried(r, fields_[f].Slot) : entId_[e];
        }
        need += values[f].size();
      }
      if (at + need > end) {
        next = r;
        return at;
      }
      char* w = out + at;
      w = PutBytes(w, values[0]);
      for (std::size_t f = 1; f < fields_.size(); ++f) {
        *w++ = kFieldSeparator;
        w = PutBytes(w, values[f]);
      }
      *w++ = '\r';
      *w++ = '\n';
      at = static_cast<std::size_t>(w - out);
    }
  }
  next = to;
  return at;
}

std::string_view TMergedPieces::Next() {
  for (;;) {
    const TBatch& batch = batches_[current_];
    if (given_ < batch.Ready.size()) return batch.Ready[given_++];
    if (!NextBatch()) return {};
  }
}

std::string TMergedPieces::Rest() {
  std::string all;
  for (std::string_view piece = Next(); !piece.empty(); piece = Next()) all += piece;
  return all;
}

// The header, then batch after batch: while the caller writes one out, the next is made on the cores.
bool TMergedPieces::NextBatch() {
  given_ = 0;
  if (!headerGiven_) {
    headerGiven_ = true;
    batches_[current_].Ready.assign(1, header_);
    if (next_ < rows_) StartBatch(batches_[current_ ^ 1]);
    return true;
  }
  if (!ahead_.Started()) {
    batches_[current_].Ready.clear();
    return false;
  }
  ahead_.Wait();
  current_ ^= 1;
  if (next_ < rows_) StartBatch(batches_[current_ ^ 1]);
  return true;
}

// The next rows, one run for each core, made at once on another thread.
void TMergedPieces::StartBatch(TBatch& batch) {
  const std::size_t parts = std::min(HardwareThreads(), (rows_ - next_ + rowsPerPiece_ - 1) / rowsPerPiece_);
  std::vector<std::size_t> from(parts + 1);
  for (std::size_t j = 0; j <= parts; ++j) from[j] = std::min(rows_, next_ + j * rowsPerPiece_);
  next_ = from[parts];
  ahead_.Start([this, &batch, parts, from = std::move(from)] {
    batch.Work.resize(parts);
    batch.Sizes.resize(parts);
    InParallel(parts, [&](std::size_t j) { Fill(batch, j, from[j], from[j + 1]); });
    batch.Ready.clear();
    for (std::size_t j = 0; j < parts; ++j)
      for (std::size_t k = 0; k < batch.Sizes[j].size(); ++k) batch.Ready.emplace_back(batch.Work[j][k].data(), batch.Sizes[j][k]);
  });
}

// Rows [r, to) into pieces of worker j, each at most the piece size but for a row longer than that.
void TMergedPieces::Fill(TBatch& batch, std::size_t j, std::size_t r, std::size_t to) {
  std::vector<std::string>& pieces = batch.Work[j];
  std::vector<std::size_t>& sizes = batch.Sizes[j];
  sizes.clear();
  while (r < to) {
    if (sizes.size() == pieces.size()) pieces.emplace_back();
    std::string& piece = pieces[sizes.size()];
    if (piece.size() < pieceSize_) piece.resize(pieceSize_);
    std::size_t at = 0;
    for (std::size_t end = pieceSize_;;) {
      at = WriteRows(r, to, piece.data(), at, end, r);
      if (r == to || at > 0) break;
      // A row longer than the whole piece: the piece grows to hold it.
      end = LineLength(r) + 2;
      if (piece.size() < end) piece.resize(end);
    }
    sizes.push_back(at);
  }
}

}  // namespace jumelor
