#include "merge/merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/parallel.h"
#include "load/columns.h"
#include "merge/ahead.h"
#include "text/fields.h"
#include "text/putbytes.h"

namespace jumelor {

namespace {

using Column = TEntries;

// Whether no entry of `c` can hold a CR or a LF: a list of offsets cannot, nor a list of empty entries.
bool WithoutBreaks(const Column& c) noexcept { return c.Rule() != TEntryRule::Word || c.Address(0) == nullptr; }

// The length of row r of `fields` joined by ";", less its CR LF.
std::size_t LineLength(const std::vector<Column>& fields, std::size_t r) {
  std::size_t n = fields.size() - 1;
  for (const Column& c : fields) n += c[r].size();
  return n;
}

// Writes rows [from, to) of `fields` joined by ";", each followed by CR LF, at `at` of `out`, as long as
// they fit before `end`; records where each line starts in `offsets`, when given (line r + 1 for row r).
// Answers the first row not written (`to` once all are) and where the next would go.
struct TWritten {
  std::size_t Row;
  std::size_t At;
};
TWritten WriteRows(const std::vector<Column>& fields, std::size_t from, std::size_t to, char* out, std::size_t at,
                   std::size_t end, TOffsets* offsets) {
  for (std::size_t r = from; r < to; ++r) {
    // Nineteen columns read side by side are more streams than the processor follows by itself; and
    // identifiers in the slots point all over the ENT text. Entries are asked for well ahead (sixteen
    // share a cache line), then, once they are in, the bytes they point to.
    if (r % 8 == 0 && r + 2 * kAhead < to)
      for (const Column& c : fields) {
        Prefetch(c.Address(r + 2 * kAhead));
        Prefetch(c.LineAddress(r + 2 * kAhead));
      }
    if (r + kAhead < to)
      for (const Column& c : fields) Prefetch(c.Start(r + kAhead));
    std::size_t need = fields.size() + 1;
    std::string_view values[StudentLists];
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].IsEmpty(r)) continue;
      values[f] = fields[f][r];
      need += values[f].size();
    }
    if (at + need > end) return {r, at};
    // Past 4 GiB the lines are held as words (see JoinLines), and these offsets no longer serve.
    if (offsets != nullptr) (*offsets)[r + 1] = static_cast<std::uint32_t>(at);
    char* w = out + at;
    w = PutBytes(w, values[0]);
    for (std::size_t f = 1; f < fields.size(); ++f) {
      *w++ = kFieldSeparator;
      w = PutBytes(w, values[f]);
    }
    *w++ = '\r';
    *w++ = '\n';
    at = static_cast<std::size_t>(w - out);
  }
  return {to, at};
}

// The header, then row r of every field joined by ";", as lines of text. The lines are written, each
// followed by CR LF, into one text which is thus exactly the merged file's bytes: the list points into
// it, and saving the list writes it as it is.
TStringList JoinLines(std::string_view header, const std::vector<Column>& fields) {
  const std::size_t rows = fields.front().size();
  const auto lineLength = [&fields](std::size_t r) { return LineLength(fields, r); };

  // The rows in pieces written at once, each from where lines sampled over the whole table foretell
  // that its lines will start, with a thirty-second to spare; the pieces are then moved end to end.
  // Room never written costs no memory. Should a piece outgrow its room, all are written again.
  constexpr std::size_t kSample = 1024;
  constexpr std::size_t kSpare = std::size_t{64} << 10;
  const std::size_t stride = std::max<std::size_t>(1, rows / kSample);
  std::size_t sampled = 0, samples = 0;
  for (std::size_t r = 0; r < rows; r += stride, ++samples) sampled += lineLength(r) + 2;
  const std::size_t average = rows == 0 ? 0 : sampled / samples + 1;
  const std::size_t parts = TPieces{0, 0}.For(rows / 65536);
  std::vector<std::size_t> firstRow(parts + 1), start(parts + 1);
  start[0] = header.size() + 2;
  for (std::size_t j = 0; j <= parts; ++j) firstRow[j] = rows / parts * j;
  firstRow[parts] = rows;
  for (std::size_t j = 1; j <= parts; ++j)
    start[j] = start[j - 1] + average * (firstRow[j] - firstRow[j - 1]) / 32 * 33 + kSpare;
  std::shared_ptr<TText> text = TText::WithRoom(start[parts] + average * (rows - firstRow[parts - 1]) / 2 + kSpare);
  // Values holding a line break would cut the merged lines anew: their lines are then held as words.
  bool breaks = false;
  for (const Column& c : fields) breaks = breaks || !WithoutBreaks(c);

  TOffsets offsets;
  offsets.resize_uninitialized(rows + 1);
  offsets[0] = 0;
  std::memcpy(text->Room(), header.data(), header.size());
  std::memcpy(text->Room() + header.size(), "\r\n", 2);
  std::vector<TWritten> written(parts);
  InParallel(parts, [&](std::size_t j) {
    const std::size_t end = j + 1 == parts ? text->Capacity() : start[j + 1];
    written[j] = WriteRows(fields, firstRow[j], firstRow[j + 1], text->Room(), start[j], end, &offsets);
  });

  // End to end: each piece moved down after the one before, its line starts with it. Should a piece
  // have outgrown its room, the lines are all written again one after the other, the text growing (and
  // moving) as they need.
  std::size_t at = start[0];
  bool fitted = true;
  for (std::size_t j = 0; j < parts; ++j) fitted = fitted && written[j].Row == firstRow[j + 1];
  if (fitted) {
    for (std::size_t j = 0; j < parts; ++j) {
      const std::size_t length = written[j].At - start[j];
      if (at != start[j]) {
        std::memmove(text->Room() + at, text->Room() + start[j], length);
        for (std::size_t line = firstRow[j] + 1; line <= firstRow[j + 1]; ++line)
          offsets[line] = static_cast<std::uint32_t>(offsets[line] - start[j] + at);
      }
      at += length;
    }
  } else {
    for (TWritten next{0, at}; next.Row < rows;) {
      next = WriteRows(fields, next.Row, rows, text->Room(), at, text->Capacity(), &offsets);
      at = next.At;
      if (next.Row < rows) text->Grow(text->Capacity() / 2 * 3 + lineLength(next.Row) + kSpare, at);
    }
  }
  text->Seal(0, at);

  TStringList lines;
  bool cut = false;
  if (breaks) {
    for (const Column& c : fields)
      if (!WithoutBreaks(c))
        for (std::size_t r = 0; r < rows && !cut; ++r) cut = c[r].find_first_of("\r\n") != std::string_view::npos;
  }
  if (!cut && at < kNoOffset) {
    lines.Adopt(text, TEntryRule::Line, std::move(offsets), rows + 1);
    lines.MarkSavedForm();
    return lines;
  }
  // Lines as views of the same text, less their CR LF.
  const TextBlock shared = text;
  lines.Reserve(rows + 1);
  lines.AddShared(std::string_view(shared->data(), header.size()), shared);
  for (std::size_t r = 0, from = header.size() + 2; r < rows; ++r) {
    const std::size_t n = lineLength(r);
    lines.AddShared(std::string_view(shared->data() + from, n), shared);
    from += n + 2;
  }
  return lines;
}

// The columns of the merged lines, in their order: students 14, 1, 2, 3, then each guardian's last
// name, first name and slot; teachers 3, 1, 2.
std::vector<Column> MergedStudentFields(const TColumnTable& students) {
  CheckedRows(students, StudentLists, "élèves");
  std::vector<Column> fields = {students[StuId].Entries(), students[StuLast].Entries(),
                                students[StuFirst].Entries(), students[StuBirth].Entries()};
  for (int n = 1; n <= Guardians; ++n) {
    fields.push_back(students[GuardianLast(n)].Entries());
    fields.push_back(students[GuardianFirst(n)].Entries());
    fields.push_back(students[GuardianId(n)].Entries());
  }
  return fields;
}

std::vector<Column> MergedTeacherFields(const TColumnTable& teachers) {
  CheckedRows(teachers, TeacherLists, "professeurs");
  return {teachers[TeaId].Entries(), teachers[TeaLast].Entries(), teachers[TeaFirst].Entries()};
}

}  // namespace

TStringList BuildStudentLines(const TColumnTable& students) {
  return JoinLines(StudentHeader, MergedStudentFields(students));
}

TStringList BuildTeacherLines(const TColumnTable& teachers) {
  return JoinLines(TeacherHeader, MergedTeacherFields(teachers));
}

TMergedPieces::TMergedPieces(const TColumnTable& table, bool students, std::size_t pieceSize)
    : fields_(students ? MergedStudentFields(table) : MergedTeacherFields(table)),
      header_(students ? StudentHeader : TeacherHeader),
      pieceSize_(std::max<std::size_t>(pieceSize, 1)) {
  // As many rows a piece as lines sampled over the whole table foretell.
  constexpr std::size_t kSample = 1024;
  const std::size_t rows = fields_.front().size();
  const std::size_t stride = std::max<std::size_t>(1, rows / kSample);
  std::size_t sampled = 0, samples = 0;
  for (std::size_t r = 0; r < rows; r += stride, ++samples) sampled += LineLength(fields_, r) + 2;
  rowsPerPiece_ = samples == 0 ? 1 : std::max<std::size_t>(1, pieceSize_ / (sampled / samples + 1));
  const std::size_t workers = HardwareThreads();
  work_.resize(workers);
  sizes_.resize(workers);
}

std::string_view TMergedPieces::Next() {
  if (given_ == ready_.size()) MakeBatch();
  if (given_ == ready_.size()) return {};
  return ready_[given_++];
}

// The next pieces, one run of rows for each core, made at once.
void TMergedPieces::MakeBatch() {
  ready_.clear();
  given_ = 0;
  if (!headerGiven_) {
    headerGiven_ = true;
    headerLine_ = std::string(header_) + "\r\n";
    ready_.push_back(headerLine_);
    return;
  }
  const std::size_t rows = fields_.front().size();
  if (next_ >= rows) return;
  const std::size_t parts = std::min(work_.size(), (rows - next_ + rowsPerPiece_ - 1) / rowsPerPiece_);
  std::vector<std::size_t> from(parts + 1);
  for (std::size_t j = 0; j <= parts; ++j) from[j] = std::min(rows, next_ + j * rowsPerPiece_);
  InParallel(parts, [&](std::size_t j) { Fill(j, from[j], from[j + 1]); });
  next_ = from[parts];
  for (std::size_t j = 0; j < parts; ++j)
    for (std::size_t k = 0; k < sizes_[j].size(); ++k) ready_.emplace_back(work_[j][k].data(), sizes_[j][k]);
}

// Rows [r, to) into pieces of worker j, each at most the piece size but for a row longer than that.
void TMergedPieces::Fill(std::size_t j, std::size_t r, std::size_t to) {
  std::vector<std::string>& pieces = work_[j];
  std::vector<std::size_t>& sizes = sizes_[j];
  sizes.clear();
  while (r < to) {
    if (sizes.size() == pieces.size()) pieces.emplace_back();
    std::string& piece = pieces[sizes.size()];
    if (piece.size() < pieceSize_) piece.resize(pieceSize_);
    std::size_t at = 0;
    for (std::size_t end = pieceSize_;;) {
      const TWritten written = WriteRows(fields_, r, to, piece.data(), at, end, nullptr);
      r = written.Row;
      at = written.At;
      if (r == to || at > 0) break;
      // A row longer than the whole piece: the piece grows to hold it.
      end = LineLength(fields_, r) + 2;
      if (piece.size() < end) piece.resize(end);
    }
    sizes.push_back(at);
  }
}

}  // namespace jumelor
