// The merged files: their fields, in order, and the one writer that makes their bytes from an export's
// table and its result slots, for the window and jumelor-cli alike.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/parallel.h"
#include "load/columns.h"
#include "load/tables.h"
#include "merge/slots.h"

namespace jumelor {

// One field of a merged file: a list of the export's table, or one of its result slots.
struct TMergedField {
  std::string_view Name;  // in the first line
  int List;               // the export's list (1-based), or 0 for a slot
  int Slot;               // with List 0: 0 the person's identifier, n guardian n's
};

// Adding a field to a merged file is adding it here.
inline constexpr TMergedField StudentMergedFields[] = {
    {"uid_ELEVE", 0, 0},           {"nom_ELEVE", StuLast, 0},         {"prenom_ELEVE", StuFirst, 0},
    {"date_naissance", StuBirth, 0}, {"nom_RESP1", GuardianLast(1), 0}, {"prenom_RESP1", GuardianFirst(1), 0},
    {"CAS_RESP1", 0, 1},           {"nom_RESP2", GuardianLast(2), 0}, {"prenom_RESP2", GuardianFirst(2), 0},
    {"CAS_RESP2", 0, 2},           {"nom_RESP3", GuardianLast(3), 0}, {"prenom_RESP3", GuardianFirst(3), 0},
    {"CAS_RESP3", 0, 3},           {"nom_RESP4", GuardianLast(4), 0}, {"prenom_RESP4", GuardianFirst(4), 0},
    {"CAS_RESP4", 0, 4},           {"nom_RESP5", GuardianLast(5), 0}, {"prenom_RESP5", GuardianFirst(5), 0},
    {"CAS_RESP5", 0, 5},
};
inline constexpr TMergedField TeacherMergedFields[] = {
    {"uid_PROF", 0, 0}, {"nom_PROF", TeaLast, 0}, {"prenom_PROF", TeaFirst, 0}};

std::span<const TMergedField> MergedFields(bool students) noexcept;
// The first line of a merged file: the fields' names joined by the separator, without line break.
std::string MergedHeader(bool students);

// The bytes of a merged file: its first line, then one line per row of the export, in order, each value
// as the table or the slots hold it, joined by ";" without quoting, each line ended by CR LF. Handed over
// a piece at a time, each of at most `pieceSize` bytes (more only for a row longer than that), so that the
// file is written without the whole of it in memory: a run of pieces for each core is made at once, then
// given one after the other. The tables and the slots must outlive the pieces, unchanged.
class TMergedPieces {
public:
  static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
  // Throws std::invalid_argument when the tables do not fit the slots, as the matches do.
  TMergedPieces(const TColumnTable& pronote, const TColumnTable& ent, const TResultSlots& slots,
                std::size_t pieceSize = kPieceSize);
  // The next piece, valid until the next call; an empty one once all are given.
  std::string_view Next();
  // The rest of the file at once.
  std::string Rest();

private:
  // One batch: each core's run of rows in pieces of its own, given in order.
  struct TBatch {
    std::vector<std::vector<std::string>> Work;
    std::vector<std::vector<std::size_t>> Sizes;
    std::vector<std::string_view> Ready;
  };
  bool NextBatch();
  void StartBatch(TBatch& batch);
  void Fill(TBatch& batch, std::size_t worker, std::size_t from, std::size_t to);
  std::size_t LineLength(std::size_t row) const;
  std::size_t WriteRows(std::size_t from, std::size_t to, char* out, std::size_t at, std::size_t end,
                        std::size_t& next) const;

  std::span<const TMergedField> fields_;
  std::vector<TColumnView> lists_;  // one per field; empty for a slot
  TColumnView entId_;
  const TResultSlots& slots_;
  std::size_t rows_;
  std::string header_;
  std::size_t pieceSize_;
  std::size_t rowsPerPiece_ = 1;
  std::size_t next_ = 0;  // the first row not yet given to a batch
  bool headerGiven_ = false;
  // The batch given now, and the next one, made meanwhile.
  TBatch batches_[2];
  std::size_t current_ = 0, given_ = 0;
  TBackground ahead_;  // last: waited for before the batches go
};

}  // namespace jumelor
