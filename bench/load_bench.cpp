// Loading one input end to end against the plain read of its bytes: the whole load (decode, lines,
// header, columns) must stay within a small factor of ReadWholeFile on the same file.
//
//   build-app/bench/load_bench --benchmark_counters_tabular=true
//
// Inputs of about 100 MB are written once to a temporary folder: an ENT identifiers file in UTF-8
// with a mark (8 configured columns among 11) and a student export in Windows-1252 (13 among 20).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "load/load.h"
#include "os/os.h"
#include "reference/loadtext.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/fileio.h"
#include "text/stringlist.h"

namespace {

using namespace jumelor;

// 100u << 20 is 104,857,600 bytes. The size is tested on the UTF-8 text before each row is added,
// so a text passes it by less than one row. The student file ends up smaller on disk, since each
// accented letter shrinks from two bytes to one in Windows-1252.
constexpr std::size_t kTargetBytes = 100u << 20;

// The static keeps the code page alive until the program exits, so the reference stays valid in
// every benchmark.
const CodePage& Cp1252() {
  static auto cp = CodePage::Create("cp1252");
  return *cp;
}

struct Inputs {
  std::filesystem::path folder;
  std::string ent;
  std::string students;

  Inputs() {
    std::string made;
    // A result that tests true is an error; on success `made` holds the folder's path.
    if (os::CreateUniqueFolder(std::filesystem::temp_directory_path().string(), "jumelor-load-bench-", made))
      throw std::runtime_error("cannot create a scratch folder");
    folder = made;
    ent = (folder / "ent.csv").string();
    students = (folder / "eleves.txt").string();

    // The literal is cut after \xBF because a hex escape takes in every hex digit that follows:
    // the E of Etablissement would otherwise join it.
    std::string text = "\xEF\xBB\xBF" "Etablissement;Identifiant;Profil;Prénom;Nom;Classe;Rattachement 1;Rattachement 2;"
                       "Rattachement 3;Rattachement 4;Courriel\r\n";
    for (std::size_t i = 0; text.size() < kTargetBytes; ++i) {
      const std::string n = std::to_string(i);
      text += "0123456X;id" + n + ";ELEVE;Zoé" + n + ";Lefèvre-Dupré" + n + ";3e B;r" + n + ";;;;zoe" + n +
              "@exemple.fr\r\n";
    }
    Write(ent, text);

    text = "Nom;Prénom;Sexe;Né(e) le;Classe;Régime";
    for (int r = 1; r <= 5; ++r)
      text += ";Nom R" + std::to_string(r) + ";Prénom R" + std::to_string(r);
    text += ";Adresse;Ville;Téléphone;Courriel\r\n";
    // Six fields, two filled guardians, three empty ones (six blank fields) and four last fields
    // make the header's 20 columns.
    for (std::size_t i = 0; text.size() < kTargetBytes; ++i) {
      const std::string n = std::to_string(i);
      text += "Lefèvre" + n + ";Zoé;F;01/02/2010;3e B;Demi-pensionnaire;Lefèvre;Anne;Dupré;Marc;;;;;;;"
              "1 rue des Écoles;Besançon;0102030405;\r\n";
    }
    Write(students, Cp1252().FromUtf8(text));
  }
  ~Inputs() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  static void Write(const std::string& path, const std::string& bytes) {
    // Binary mode keeps Windows from turning the "\n" of each "\r\n" into a second "\r\n".
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

// The first call writes both files, even when one benchmark is selected. The benchmarks reach it
// through PathOf before their timed loops, so the writing is not measured.
const Inputs& Files() {
  static Inputs inputs;
  return inputs;
}

void SetNames(TInputState& state, std::initializer_list<const char*> names, const CodePage& cp) {
  for (const char* n : names) state.FieldNames.Add(cp.FromUtf8(n));
  FoldTrimEntries(state.FieldNames);
}

const std::string& PathOf(int which) { return which == 0 ? Files().ent : Files().students; }

void BM_RawRead(benchmark::State& st) {
  const std::string& path = PathOf(static_cast<int>(st.range(0)));
  std::size_t bytes = 0;
  for (auto _ : st) {
    std::string b = ReadWholeFile(path);
    bytes = b.size();
    benchmark::DoNotOptimize(b.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes * st.iterations()));
}

// Stops once the lines are split: its excess over BM_RawRead is the decoding and splitting, and
// what BM_LoadInput adds is the header and columns.
void BM_DecodeToLines(benchmark::State& st) {
  const std::string& path = PathOf(static_cast<int>(st.range(0)));
  // The size on disk, not that of the decoded text, so the throughput compares directly with
  // BM_RawRead's.
  std::size_t bytes = std::filesystem::file_size(path);
  for (auto _ : st) {
    TStringList lines;
    lines.SetText(LoadTextInCodePage(path, Cp1252()));
    benchmark::DoNotOptimize(lines.Count());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes * st.iterations()));
}

// One state, set up outside the timing, serves every pass, so later passes load into a state
// already filled.
void BM_LoadInput(benchmark::State& st) {
  const int which = static_cast<int>(st.range(0));
  const std::string& path = PathOf(which);
  std::size_t bytes = std::filesystem::file_size(path);
  TInputState state(which == 0 ? EntInput : StudentInput);
  if (which == 0)
    SetNames(state, {"Identifiant", "Profil", "Prénom", "Nom", "Rattachement 1", "Rattachement 2", "Rattachement 3",
                     "Rattachement 4"},
             Cp1252());
  else
    SetNames(state, {"Nom", "Prénom", "Né(e) le", "Nom R1", "Prénom R1", "Nom R2", "Prénom R2", "Nom R3", "Prénom R3",
                     "Nom R4", "Prénom R4", "Nom R5", "Prénom R5"},
             Cp1252());
  state.FileName = path;
  for (auto _ : st) {
    TLoadResult r = LoadInput(state, Cp1252());
    if (r.Status != TLoadStatus::Ok) {
      st.SkipWithError(LoadMessage(r, state, Cp1252()).c_str());
      // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
      break;
    }
    benchmark::DoNotOptimize(state.Columns.Rows());
  }
  st.counters["rows"] = static_cast<double>(state.Columns.Rows());
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes * st.iterations()));
}

// Argument: 0 the ENT identifiers file (UTF-8 with a mark), 1 the student export (Windows-1252).
BENCHMARK(BM_RawRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeToLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadInput)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
