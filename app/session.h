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

#include "load/load.h"
#include "load/tables.h"
#include "merge/merge.h"
#include "merge/review.h"
#include "text/stringlist.h"

namespace jumelor {

class CodePage;

// Message box captions: start-up, load and file errors; a merge whose inputs are not loaded.
inline constexpr std::string_view ErrorCaption = "Hélas...";
inline constexpr std::string_view NotLoadedCaption = "Hélas";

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
  TStringList Lines;   // the header and one line per row of the export
  TMatchTrace Trace;   // what the matching found, for the counts and the review list
  TMergeCounts Counts;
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
  // was and Loaded becomes false; a missing column or too few field names end the program.
  TOutcome Load(TInputState& input, const std::string& path);

  // Loads the ENT file and the export a merge of `kind` reads, both at once, each as Load does, and makes
  // the ENT's indexes for that merge while the export is still loading: the next Merge of `kind` reads
  // them. Both files are loaded whatever becomes of the other. Answers the ENT's outcome when it failed,
  // the export's otherwise. Two names of one file (or of one pipe) are read one after the other.
  TOutcome LoadForMerge(TMergeKind kind, const std::string& entPath, const std::string& exportPath);

  // Checks both inputs are loaded ("Fichier ENT ou Pronote non chargé, fusion impossible."), matches
  // into the export's result slots, builds the merged lines and counts what was found. `withLinks`
  // records the links too, which only the students' review list reads. Without `buildLines`, Lines
  // stays empty: the merged file is then written by SaveMerged or from MergedPieces.
  TMergeResult Merge(TMergeKind kind, bool withLinks = false, bool buildLines = true);

  // Replaces the file at `path` by `lines`, each followed by CR LF, once they are all written. Refuses,
  // writing nothing, a path that names a file read in this run or a field-name file.
  TOutcome Save(const TStringList& lines, const std::string& path) const;
  // The same file as Save of the lines the last merge of `kind` built, written from the export's table
  // piece by piece, without those lines ever being held; refused and reported as Save does.
  TOutcome SaveMerged(TMergeKind kind, const std::string& path) const;
  // The bytes of that file, piece by piece, for a front end writing them elsewhere. The pieces read
  // the export's table: no load or merge may come before the last is taken.
  TMergedPieces MergedPieces(TMergeKind kind) const;

  // The review list of a merge's `trace`, read against the tables as that merge left them: the last
  // merge of its kind.
  std::unique_ptr<TReviewList> Review(TMergeKind kind, const TMatchTrace& trace) const;
  // Writes the list to `path` once whole, refusing as Save does and also `mergedPath`, the merged file
  // just written. A failure's message is `written` (the front end's words for what stands: the merged
  // file) followed by the reason.
  TOutcome SaveReview(TReviewList& list, const std::string& path, const std::string& mergedPath,
                      std::string_view written) const;

  // Why a save may not replace `path` (it is a file read in this run, or a field-name file), in
  // French, or nothing. `what` names the file being saved in the sentence.
  std::optional<std::string> Refusal(const std::string& path, std::string_view what) const;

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

  // Refuses `path` as Save does, or calls `write` with it: its file error becomes the failure's message.
  TOutcome SaveMergedFile(const std::string& path, const std::function<void(const std::string&)>& write) const;

  const CodePage& cp_;
  std::optional<std::string> fieldFolder_;  // once the field-name files were read
  struct TReadFile {
    std::string Path;
    std::string_view Named;  // "le fichier des identifiants ENT"
  };
  std::vector<TReadFile> read_;  // every input file read in this run, once each
  // The ENT's indexes LoadForMerge made, until the merge that reads them.
  std::unique_ptr<const TEntIndexes> ready_;
};

}  // namespace jumelor
