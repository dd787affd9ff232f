// The operations every front end calls: read the field-name files, load an input from a path, merge,
// save lines to a path, write the review list. Each answers a value: what became of it and the French
// message (UTF-8) to show as it stands. None of them knows about dialogs, message boxes or consoles:
// the window (TForm1) and jumelor-cli only ask for paths and show what comes back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/refusal.h"
#include "app/reviewchoices.h"
#include "load/load.h"
#include "load/tables.h"
#include "merge/merge.h"
#include "merge/mergedfile.h"
#include "merge/review.h"
#include "merge/reviewread.h"
#include "merge/slots.h"

namespace jumelor {

class CodePage;

// Message box captions: start-up, load and file errors; a merge whose inputs are not loaded.
inline constexpr std::string_view ErrorCaption = "Hélas...";
inline constexpr std::string_view NotLoadedCaption = "Hélas";
// A question before a file is replaced.
inline constexpr std::string_view QuestionCaption = "Jumelor";

enum class TOutcomeStatus {
  Ok,
  Failed,       // told in Message; the run goes on
  EndsProgram,  // told in Message; the program must end (a field-name file, a missing column)
};

struct TOutcome {
  TOutcomeStatus Status = TOutcomeStatus::Ok;
  std::string Message;       // French, UTF-8; empty on success
  std::string_view Caption;  // the box's title in the window

  bool Ok() const noexcept { return Status == TOutcomeStatus::Ok; }
  bool EndsProgram() const noexcept { return Status == TOutcomeStatus::EndsProgram; }
  static TOutcome Failure(std::string message, std::string_view caption = ErrorCaption) {
    return {TOutcomeStatus::Failed, std::move(message), caption};
  }
};

enum class TMergeKind { Students, Teachers };

struct TMergeResult {
  TOutcome Outcome;
  TMergeCounts Counts;  // what the export's result slots hold after it
};

// The working state of one run: the three inputs, the field-name files' folder, every file read.
class TSession {
public:
  explicit TSession(const CodePage& cp);
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  const CodePage& Cp() const noexcept { return cp_; }

  TInputState Ent;
  TInputState Students;
  TInputState Teachers;

  // Reads noms_champs_ent.txt, noms_champs_pronote.txt and noms_champs_pronote_profs.txt from
  // `folder` (with its final separator), each whole before the next; the first that cannot be read
  // stops the rest and ends the program: "Fichier ... non trouvé, le programme va se terminer.".
  TOutcome ReadFieldNames(const std::string& folder);

  // Makes `path` the input's file name and loads it (load/load.h): on failure the table stays as it
  // was and Loaded becomes false; a missing column or too few field names end the program. An export
  // loaded anew has empty result slots; the identifiers the slots took from the ENT file are kept as
  // their own texts whenever it is loaded again.
  TOutcome Load(TInputState& input, const std::string& path);

  // Loads the ENT file and the export a merge of `kind` reads, both at once, each as Load does, and makes
  // the ENT's indexes for that merge while the export is still loading: the next Merge of `kind` reads
  // them. Both files are loaded whatever becomes of the other. Answers the ENT's outcome when it failed,
  // the export's otherwise. Two names of one file (or of one pipe) are read one after the other.
  TOutcome LoadForMerge(TMergeKind kind, const std::string& entPath, const std::string& exportPath);

  // Checks both inputs are loaded ("Fichier ENT ou Pronote non chargé, fusion impossible."), matches
  // (merge/merge.h), writes the match into the export's result slots and counts what they hold.
  TMergeResult Merge(TMergeKind kind);
  // What the export's result slots hold now.
  TMergeCounts Counts(TMergeKind kind) const { return CountMerged(Ent.Columns, Slots(kind)); }
  // The export's result slots: what the merges since its load found.
  const TResultSlots& Slots(TMergeKind kind) const { return kind == TMergeKind::Students ? studentSlots_ : teacherSlots_; }

  // Replaces the file at `path` by the merged file of the export's table and result slots, once it is
  // all written, a piece at a time. Refuses, writing nothing, a path that names a file read in this run
  // or a field-name file.
  TOutcome SaveMerged(TMergeKind kind, const std::string& path) const;
  // The bytes of that file, piece by piece, for a front end writing them elsewhere. The pieces read
  // the tables and the slots: no load or merge may come before the last is taken.
  TMergedPieces MergedPieces(TMergeKind kind) const;

  // The review list of the last merge of `kind`, read against the tables as that merge left them.
  std::unique_ptr<TReviewList> Review(TMergeKind kind) const;
  // The review list of the last merge of `kind`, whole, in the code page: for the dialog "Lignes à
  // vérifier" and for a marked list, which keep it to write it beside the merged file.
  // `nearMissed`, when given, receives how many rows without an account have a near one.
  std::string ReviewText(TMergeKind kind, std::size_t* nearMissed = nullptr) const;
  // That list's lines as the dialog shows them, over the last merge's answer; valid while the tables and
  // the answer do not change.
  TReviewChoices Choices(TMergeKind kind, std::string_view reviewText) const;
  // The lines marked "oui" written into the last merge's answer (merge/reviewread.h): a line that no
  // longer fits the inputs stops it, its message naming the list's line, and the answer is as it was.
  TOutcome AcceptLines(TMergeKind kind, const std::vector<TListLine>& lines);
  // Writes a review list's `text` at `path`, refused and reported as SaveReview does.
  TOutcome SaveReviewText(std::string_view text, const std::string& path, const std::string& mergedPath,
                          std::string_view written) const;

  // Writes the list to `path` once whole, refusing as Save does and also `mergedPath`, the merged file
  // just written. A failure's message is `written` (the front end's words for what stands: the merged
  // file) followed by the reason.
  TOutcome SaveReview(TReviewList& list, const std::string& path, const std::string& mergedPath,
                      std::string_view written) const;

  // Why a save may not replace `path` (it is a file read in this run, or a field-name file), in
  // French, or nothing. `what` names the file being saved in the sentence.
  std::optional<std::string> Refusal(const std::string& path, std::string_view what) const;

  // The question to ask before a save replaces the file at `path` (app/refusal.h), or nothing: nothing
  // either when the save will refuse the path, as a file this run reads.
  std::optional<std::string> ReplaceQuestion(const std::string& path) const;

  // The review list's name beside a merged file: "fusion.csv" gives "fusion_a_verifier.csv".
  static std::string ReviewPathFor(const std::string& mergedPath);

private:
  TInputState& ExportOf(TMergeKind kind) { return kind == TMergeKind::Students ? Students : Teachers; }
  const TInputState& ExportOf(TMergeKind kind) const {
    return kind == TMergeKind::Students ? Students : Teachers;
  }

  // Load without its bookkeeping, which Loaded does after: two inputs may load at once.
  TLoadResult LoadOnly(TInputState& input, const std::string& path, const TLoadLimits& limits = {}) const;
  TOutcome Loaded(const TInputState& input, const TLoadResult& result);
  TResultSlots& SlotsOf(TMergeKind kind) { return kind == TMergeKind::Students ? studentSlots_ : teacherSlots_; }
  // Before the ENT table may change: the slots keep their identifiers as texts of their own.
  void CarrySlots();

  // Writes a review list's pieces to `path`, refused as SaveReview says.
  TOutcome SaveReviewFile(const std::string& path, const std::string& mergedPath, std::string_view written,
                          const std::function<std::string_view()>& next) const;
  // Refuses `path` as Save does, or calls `write` with it: its file error becomes the failure's message.
  TOutcome SaveMergedFile(const std::string& path, const std::function<void(const std::string&)>& write) const;

  const CodePage& cp_;
  std::optional<std::string> fieldFolder_;  // once the field-name files were read
  std::vector<TReadFile> read_;  // every input file read in this run, once each
  // The ENT's indexes LoadForMerge made, until the merge that reads them.
  std::unique_ptr<const TEntIndexes> ready_;
  TResultSlots studentSlots_{0, true};
  TResultSlots teacherSlots_{0, false};
};

}  // namespace jumelor
