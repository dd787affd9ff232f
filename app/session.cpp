#include "app/session.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <utility>

#include "app/fieldnames.h"
#include "base/parallel.h"
#include "base/phases.h"
#include "load/load.h"
#include "os/os.h"
#include "text/codepage.h"
#include "text/fileio.h"

namespace jumelor {

TSession::TSession(const CodePage& cp) : Ent(EntInput), Students(StudentInput), Teachers(TeacherInput), cp_(cp) {}

TOutcome TSession::ReadFieldNames(const std::string& folder) {
  fieldFolder_ = folder;
  for (TInputState* input : {&Ent, &Students, &Teachers}) {
    try {
      ReadFieldNameFile(input->FieldNames, folder, input->Def.FieldFileName);
    } catch (const EFileError&) {
      // Every cause of failure reads "non trouvé": the user's remedy is the same.
      return {TOutcomeStatus::EndsProgram,
              "Fichier " + std::string(input->Def.FieldFileName) + " non trouvé, le programme va se terminer.",
              ErrorCaption};
    }
  }
  return {};
}

TOutcome TSession::Load(TInputState& input, const std::string& path) {
  if (&input == &Ent) {
    ready_.reset();
    CarrySlots();
  }
  const TLoadResult result = LoadOnly(input, path);
  return Loaded(input, result);
}

void TSession::CarrySlots() {
  studentSlots_.Carry(Ent.Columns);
  teacherSlots_.Carry(Ent.Columns);
}

TLoadResult TSession::LoadOnly(TInputState& input, const std::string& path, const TLoadLimits& limits) const {
  input.FileName = path;
  // The other inputs' names let a missing column say which file it looks like.
  std::array<const TInputState*, 2> others{};
  std::size_t count = 0;
  for (const TInputState* other : {&Ent, &Students, &Teachers})
    if (other != &input) others[count++] = other;
  return LoadInput(input, cp_, limits, std::span<const TInputState* const>(others.data(), count));
}

TOutcome TSession::Loaded(const TInputState& input, const TLoadResult& result) {
  // A file that was read, whatever became of its load, is never to be written over; a name that could
  // not be read is no file of the run.
  if (result.Status != TLoadStatus::Unreadable &&
      std::find_if(read_.begin(), read_.end(), [&](const TReadFile& f) { return f.Path == input.FileName; }) ==
          read_.end())
    read_.push_back({input.FileName, std::string(input.Def.Named)});
  if (result.Status == TLoadStatus::Ok) {
    // A new export: nothing found for it yet.
    if (&input == &Students) studentSlots_ = TResultSlots(Students.Columns.Rows(), true);
    if (&input == &Teachers) teacherSlots_ = TResultSlots(Teachers.Columns.Rows(), false);
    return {};
  }
  return {result.EndsProgram() ? TOutcomeStatus::EndsProgram : TOutcomeStatus::Failed, LoadMessage(result, input, cp_),
          ErrorCaption};
}

TOutcome TSession::LoadForMerge(TMergeKind kind, const std::string& entPath, const std::string& exportPath) {
  ready_.reset();
  CarrySlots();
  TInputState& pronote = ExportOf(kind);
  // One file (or pipe) named twice is read by one load at a time, as separate loads would. Otherwise the
  // two loads run at once, each reading its own pieces: two threads for two cores, where a load alone
  // reads ahead on a second one.
  const bool apart = os::SameFile(entPath, exportPath);
  TLoadLimits limits;
  limits.ReadAhead = apart;
  TLoadResult entLoaded, exportLoaded;
  std::unique_ptr<const TEntIndexes> indexes;
  const auto loadEnt = [&] {
    entLoaded = LoadOnly(Ent, entPath, limits);
    if (entLoaded.Status != TLoadStatus::Ok) return;
    // Indexes that cannot be made now are made by the merge, which then reports why.
    try {
      indexes = IndexEnt(Ent.Columns, kind == TMergeKind::Students, cp_);
    } catch (const std::exception&) {
    }
  };
  const auto loadExport = [&] { exportLoaded = LoadOnly(pronote, exportPath, limits); };
  if (apart) {
    loadEnt();
    loadExport();
  } else {
    InParallel(2, [&](std::size_t part) { part == 0 ? loadEnt() : loadExport(); });
  }
  ready_ = std::move(indexes);
  TOutcome ent = Loaded(Ent, entLoaded);
  TOutcome exported = Loaded(pronote, exportLoaded);
  return ent.Ok() ? exported : ent;
}

TMergeResult TSession::Merge(TMergeKind kind) {
  TMergeResult r;
  const bool students = kind == TMergeKind::Students;
  TInputState& pronote = ExportOf(kind);
  if (!pronote.Loaded || !Ent.Loaded) {
    r.Outcome = TOutcome::Failure(students ? "Fichier ENT ou Pronote non chargé, fusion impossible."
                                           : "Fichier ENT ou Pronote prof non chargé, fusion impossible.",
                                  NotLoadedCaption);
    return r;
  }
  // Indexes made ahead serve this merge once; the review list that may follow needs their memory.
  const std::unique_ptr<const TEntIndexes> ready = std::move(ready_);
  TMatch match = students ? MatchStudents(pronote.Columns, Ent.Columns, cp_, ready.get())
                          : MatchTeachers(pronote.Columns, Ent.Columns, ready.get());
  SlotsOf(kind).Write(std::move(match));
  phases::Mark("appariement");
  r.Counts = CountMerged(Ent.Columns, Slots(kind));
  phases::Mark("décompte");
  return r;
}

std::optional<std::string> TSession::Refusal(const std::string& path, std::string_view what) const {
  std::vector<TReadFile> read = read_;
  if (fieldFolder_) {
    const std::vector<TReadFile> names = FieldNameFiles(*fieldFolder_);
    read.insert(read.end(), names.begin(), names.end());
  }
  return OverwriteRefusal(path, what, read, cp_);
}

std::optional<std::string> TSession::ReplaceQuestion(const std::string& path) const {
  if (Refusal(path, "la fusion")) return std::nullopt;
  return jumelor::ReplaceQuestion(path, cp_);
}

TOutcome TSession::SaveMerged(TMergeKind kind, const std::string& path) const {
  return SaveMergedFile(path, [this, kind](const std::string& to) {
    TMergedPieces pieces = MergedPieces(kind);
    WriteWholeFileAtomically(to, [&pieces] { return pieces.Next(); });
  });
}

TMergedPieces TSession::MergedPieces(TMergeKind kind) const {
  return TMergedPieces(ExportOf(kind).Columns, Ent.Columns, Slots(kind));
}

TOutcome TSession::SaveMergedFile(const std::string& path, const std::function<void(const std::string&)>& write) const {
  if (auto refused = Refusal(path, "la fusion")) return TOutcome::Failure(std::move(*refused));
  try {
    write(path);
  } catch (const EFileError& e) {
    return TOutcome::Failure(FileErrorMessage(e, cp_));
  }
  phases::Mark("écriture");
  return {};
}

std::unique_ptr<TReviewList> TSession::Review(TMergeKind kind) const {
  auto list = std::make_unique<TReviewList>(ExportOf(kind).Columns, Ent.Columns, Slots(kind), cp_);
  phases::Mark("comptes proches");
  return list;
}

std::string TSession::ReviewText(TMergeKind kind, std::size_t* nearMissed) const {
  const std::unique_ptr<TReviewList> list = Review(kind);
  if (nearMissed != nullptr) *nearMissed = list->NearMissed();
  return list->Rest();
}

TReviewChoices TSession::Choices(TMergeKind kind, std::string_view reviewText) const {
  const TMatch* match = Slots(kind).Latest();
  if (match == nullptr) throw std::invalid_argument("aucune fusion depuis le chargement des fichiers");
  return TReviewChoices(ReadReviewList(reviewText).Lines, *match, ExportOf(kind).Columns, Ent.Columns, cp_);
}

TOutcome TSession::AcceptLines(TMergeKind kind, const std::vector<TListLine>& lines) {
  TMatch* match = SlotsOf(kind).Latest();
  if (match == nullptr) return TOutcome::Failure("Aucune fusion à compléter : fusionnez d'abord.");
  if (auto refused = AcceptMarked(lines, *match, ExportOf(kind).Columns, Ent.Columns, cp_))
    return TOutcome::Failure(std::move(*refused));
  return {};
}

TOutcome TSession::SaveReviewText(std::string_view text, const std::string& path, const std::string& mergedPath,
                                  std::string_view written) const {
  bool given = false;
  return SaveReviewFile(path, mergedPath, written, [&] {
    const std::string_view piece = given ? std::string_view() : text;
    given = true;
    return piece;
  });
}

TOutcome TSession::SaveReview(TReviewList& list, const std::string& path, const std::string& mergedPath,
                              std::string_view written) const {
  return SaveReviewFile(path, mergedPath, written, [&list] { return list.Next(); });
}

TOutcome TSession::SaveReviewFile(const std::string& path, const std::string& mergedPath, std::string_view written,
                                  const std::function<std::string_view()>& next) const {
  std::optional<std::string> refused =
      OverwriteRefusal(path, "la liste à vérifier", {{mergedPath, "le fichier de la fusion"}}, cp_);
  if (!refused) refused = Refusal(path, "la liste à vérifier");
  if (refused) return TOutcome::Failure(std::string(written) + *refused);
  try {
    WriteWholeFileAtomically(path, next);
  } catch (const EFileError& e) {
    return TOutcome::Failure(std::string(written) + FileErrorMessage(e, cp_));
  }
  phases::Mark("rapport");
  return {};
}

std::string TSession::ReviewPathFor(const std::string& mergedPath) {
  // The extension is what follows the last dot of the file's own name, not of a folder's.
  const std::size_t name = os::FolderOf(mergedPath).size();
  const std::size_t dot = mergedPath.rfind('.');
  const std::string stem = dot != std::string::npos && dot > name ? mergedPath.substr(0, dot) : mergedPath;
  return stem + "_a_verifier.csv";
}

}  // namespace jumelor
