// The merges on tables already in memory, as the loads leave them.
//
//   build-xxx/bench/merge_bench                         every benchmark
//   build-xxx/bench/merge_bench --benchmark_filter=Big  the 300,000 students / 1,000,000 accounts case
//
// Families: each student has an ENT account (a few percent do not, or carry a name the ENT spells
// otherwise) and two guardian accounts linked from it, some links in other letter case, some dangling.
// Accounts of every profile are shuffled together. Names come from skewed pools, so homonyms abound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "load/tables.h"
#include "merge/merge.h"
#include "merge/mergedfile.h"
#include "merge/review.h"
#include "merge/slots.h"
#include "reference/literal.h"
#include "os/os.h"
#include "text/codepage.h"

namespace {

using namespace jumelor;

const char* const kLastNames[] = {
    "Martin", "Bernard", "Thomas", "Petit", "Robert", "Richard", "Durand", "Dubois", "Moreau", "Laurent",
    "Simon", "Michel", "Lefebvre", "Leroy", "Roux", "David", "Bertrand", "Morel", "Fournier", "Girard",
    "Bonnet", "Dupont", "Lambert", "Fontaine", "Rousseau", "Vincent", "Muller", "Lefèvre", "Faure", "André",
    "Mercier", "Blanc", "Guérin", "Boyer", "Garnier", "Chevalier", "François", "Legrand", "Gauthier", "Garcia",
    "Perrin", "Robin", "Clément", "Morin", "Nicolas", "Henry", "Roussel", "Mathieu", "Gautier", "Masson",
    "De La Fontaine", "N'Diaye", "Da Silva", "Lecœur", "Noël", "Rivière", "Bourgeois", "Charpentier"};
const char* const kFirstNames[] = {
    "Léa", "Hugo", "Chloé", "Lucas", "Emma", "Louis", "Manon", "Gabriel", "Camille", "Arthur", "Inès", "Jules",
    "Zoé", "Raphaël", "Jade", "Adam", "Louise", "Maël", "Alice", "Nathan", "Lina", "Théo", "Éloïse", "Noah",
    "Jean-Baptiste", "Marie-Claire", "Aïssatou", "Noémie", "Timothée", "Benoît", "Stéphane", "Sophie",
    "Julien", "Aurélie", "Nicolas", "Isabelle", "Olivier", "Nathalie", "Élodie", "Antonio", "Lucía", "João"};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}
// "Jean-Baptiste" -> "jean-baptiste", keeping only what an identifier would.
std::string IdPart(const std::string& s) {
  std::string out;
  for (char c : Lower(s))
    if ((c >= 'a' && c <= 'z') || c == '-') out += c;
  return out;
}

struct Person {
  std::string First, Last, Id;
};

// The text of an input file, and where each configured field of each line lies in it.
class TTextBuilder {
public:
  // A configured field, in order, then fields the tables do not take.
  void Field(const std::string& value) {
    Separate();
    spots_.push_back({text_.size(), value.size()});
    text_ += value;
  }
  void Other(const std::string& value) {
    Separate();
    text_ += value;
  }
  void EndLine() {
    text_ += "\r\n";
    atStart_ = true;
  }
  // Lists 1..fields of `table` get the configured fields as the loads hold them, offsets into the text;
  // lists beyond get the empty result slots a load gives them.
  void FillTable(TColumnTable& table, int fields) {
    const auto block = std::make_shared<const TText>(text_);
    text_.clear();
    const std::size_t rows = spots_.size() / static_cast<std::size_t>(fields);
    for (int k = 1; k <= fields; ++k) {
      TOffsets offsets;
      offsets.resize_uninitialized(rows);
      for (std::size_t r = 0; r < rows; ++r) {
        const Spot& at = spots_[r * static_cast<std::size_t>(fields) + static_cast<std::size_t>(k - 1)];
        offsets[r] = at.Length == 0 ? kNoOffset : static_cast<std::uint32_t>(at.Offset);
      }
      table[k].Adopt(block, TEntryRule::Field, std::move(offsets), rows);
    }
    for (int k = fields + 1; k <= table.Lists(); ++k) table[k].AddEmpty(rows);
  }

private:
  struct Spot {
    std::size_t Offset, Length;
  };
  void Separate() {
    if (!atStart_) text_ += ';';
    atStart_ = false;
  }
  std::string text_;
  std::vector<Spot> spots_;
  bool atStart_ = true;
};

struct Data {
  TColumnTable Ent{EntLists};
  TColumnTable Students{StudentFields};
};

// `students` student rows; `accounts` ENT rows: the students', two guardians each while room remains,
// then teachers and staff.
std::unique_ptr<Data> MakeData(std::size_t students, std::size_t accounts, const CodePage& cp) {
  std::mt19937_64 rng(20240901);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // Skewed towards the front: common names are common.
  auto skewed = [&](std::size_t n) {
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    return std::min(n - 1, static_cast<std::size_t>(u * u * static_cast<double>(n)));
  };
  const std::size_t nLast = std::size(kLastNames), nFirst = std::size(kFirstNames);
  std::map<std::string, int> idCount;
  auto person = [&](std::string last) {
    Person p;
    p.Last = std::move(last);
    // Compound first names multiply the pool, as real registers do.
    p.First = kFirstNames[skewed(nFirst)];
    if (rng() % 4 == 0) p.First += std::string("-") + kFirstNames[below(nFirst)];
    std::string id = IdPart(p.First) + "." + IdPart(p.Last);
    const int n = ++idCount[id];
    if (n > 1) id += std::to_string(n);
    p.Id = std::move(id);
    return p;
  };
  auto surname = [&] {
    std::string s = kLastNames[skewed(nLast)];
    if (rng() % 3 == 0) s += std::string("-") + kLastNames[below(nLast)];
    return s;
  };

  struct Account {
    std::string Id, Profile, First, Last, Links[4];
  };
  std::vector<Account> ent;
  ent.reserve(accounts);
  struct Family {
    Person Child, Father, Mother;
  };
  std::vector<Family> families(students);
  for (Family& f : families) {
    f.Father = person(surname());
    f.Mother = person(surname());
    f.Child = person(f.Father.Last);
  }
  for (const Family& f : families) {
    if (ent.size() >= accounts) break;
    if (rng() % 50 == 0) continue;  // no account yet
    Account a{f.Child.Id, "ELEVE", f.Child.First, f.Child.Last, {}};
    a.Links[0] = rng() % 20 == 0 ? Upper(f.Father.Id) : f.Father.Id;
    a.Links[1] = rng() % 40 == 0 ? "ancien." + f.Mother.Id : f.Mother.Id;
    ent.push_back(std::move(a));
  }
  for (const Family& f : families)
    for (const Person* p : {&f.Father, &f.Mother})
      if (ent.size() < accounts) ent.push_back({p->Id, "PERSRELELEVE", p->First, p->Last, {f.Child.Id}});
  while (ent.size() < accounts) {
    Person p = person(surname());
    ent.push_back({p.Id, rng() % 3 == 0 ? "ENSEIGNANT" : "PERSEDUCNAT", p.First, p.Last, {}});
  }
  std::shuffle(ent.begin(), ent.end(), rng);

  // As a load leaves them: every entry a view into the one text of its file, fields of a row side by
  // side, with the other columns of a real export between them.
  auto data = std::make_unique<Data>();
  TTextBuilder entText;
  for (const Account& a : ent) {
    entText.Other("0350012K");
    entText.Field(cp.FromUtf8(a.Id));
    entText.Field(a.Profile);
    entText.Field(cp.FromUtf8(a.First));
    entText.Field(cp.FromUtf8(a.Last));
    entText.Other("6A");
    for (const std::string& link : a.Links) entText.Field(link);
    entText.Other("28/08/2023");
    entText.EndLine();
  }
  entText.FillTable(data->Ent, EntLists);

  std::shuffle(families.begin(), families.end(), rng);
  TTextBuilder studentText;
  for (const Family& f : families) {
    // Pronote writes last names in capitals; now and then a name the ENT spells otherwise.
    studentText.Field(cp.FromUtf8(Upper(f.Child.Last)));
    studentText.Field(cp.FromUtf8(rng() % 50 == 0 ? f.Child.First + " " : f.Child.First));
    studentText.Other("M");
    studentText.Field("14/03/2010");
    studentText.Other("6B");
    studentText.Other(cp.FromUtf8("Demi-pensionnaire"));
    studentText.Field(cp.FromUtf8(Upper(f.Father.Last)));
    studentText.Field(cp.FromUtf8(f.Father.First));
    studentText.Other(cp.FromUtf8("Père"));
    studentText.Field(cp.FromUtf8(Upper(f.Mother.Last)));
    studentText.Field(cp.FromUtf8(f.Mother.First));
    studentText.Other(cp.FromUtf8("Mère"));
    for (int k = 8; k <= 13; ++k) studentText.Field("");
    studentText.Other("070123456AB");
    studentText.EndLine();
  }
  studentText.FillTable(data->Students, 13);
  return data;
}

const CodePage& CodePageOf(std::int64_t arg) {
  static const auto utf8 = CodePage::Create("utf8");
  static const auto cp1252 = CodePage::Create("cp1252");
  return arg == 0 ? *utf8 : *cp1252;
}

// Built once per (students, accounts, code page) and reused by every run.
const Data& Cached(std::size_t students, std::size_t accounts, std::int64_t cp) {
  static std::map<std::tuple<std::size_t, std::size_t, std::int64_t>, std::unique_ptr<Data>> cache;
  auto& d = cache[{students, accounts, cp}];
  if (!d) d = MakeData(students, accounts, CodePageOf(cp));
  return *d;
}

void SetLabel(benchmark::State& state) { state.SetLabel(state.range(2) == 0 ? "utf8" : "cp1252"); }

// Page faults of the process so far: on a virtual machine each costs tens of microseconds.
double PageFaults() { return static_cast<double>(os::CurrentProcessUsage().PageFaults); }

// The merged file's bytes of `slots`, piece after piece, as a save writes them.
std::size_t MergedBytes(const TColumnTable& pronote, const TColumnTable& ent, const TResultSlots& slots) {
  TMergedPieces pieces(pronote, ent, slots);
  std::size_t n = 0;
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) n += piece.size();
  return n;
}

// The student merge as the button runs it: match, then make the merged file's bytes.
void BM_StudentMerge(benchmark::State& state) {
  const auto students = static_cast<std::size_t>(state.range(0));
  const auto accounts = static_cast<std::size_t>(state.range(1));
  const CodePage& cp = CodePageOf(state.range(2));
  const Data& data = Cached(students, accounts, state.range(2));
  std::size_t matched = 0;
  const double faults = PageFaults();
  for (auto _ : state) {
    TResultSlots slots(data.Students.Rows(), true);
    slots.Write(MatchStudents(data.Students, data.Ent, cp));
    matched = CountMerged(data.Ent, slots).WithId;
    benchmark::DoNotOptimize(MergedBytes(data.Students, data.Ent, slots));
  }
  state.counters["matched"] = static_cast<double>(matched);
  state.counters["faults"] = benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
  SetLabel(state);
}

void BM_StudentMergeLiteral(benchmark::State& state) {
  const auto students = static_cast<std::size_t>(state.range(0));
  const auto accounts = static_cast<std::size_t>(state.range(1));
  const CodePage& cp = CodePageOf(state.range(2));
  const Data& data = Cached(students, accounts, state.range(2));
  std::size_t matched = 0;
  for (auto _ : state) {
    TResultSlots slots(data.Students.Rows(), true);
    slots.Write(MatchStudentsLiteral(data.Students, data.Ent, cp));
    matched = CountMerged(data.Ent, slots).WithId;
    benchmark::DoNotOptimize(MergedBytes(data.Students, data.Ent, slots));
  }
  state.counters["matched"] = static_cast<double>(matched);
  SetLabel(state);
}

// Matching alone, and the bytes a save would write, to see where the time goes.
void BM_StudentMatchOnly(benchmark::State& state) {
  const CodePage& cp = CodePageOf(state.range(2));
  const Data& data = Cached(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                            state.range(2));
  const double faults = PageFaults();
  for (auto _ : state) benchmark::DoNotOptimize(MatchStudents(data.Students, data.Ent, cp));
  state.counters["faults"] = benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
  SetLabel(state);
}

void BM_StudentFileBytes(benchmark::State& state) {
  const Data& data = Cached(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                            state.range(2));
  TResultSlots slots(data.Students.Rows(), true);
  slots.Write(MatchStudents(data.Students, data.Ent, CodePageOf(state.range(2))));
  const double faults = PageFaults();
  for (auto _ : state) benchmark::DoNotOptimize(MergedBytes(data.Students, data.Ent, slots));
  state.counters["faults"] = benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
  SetLabel(state);
}

// Teachers against the same accounts: a teacher export has a few hundred rows.
void BM_TeacherMerge(benchmark::State& state) {
  const Data& data = Cached(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                            state.range(2));
  TColumnTable teachers(TeacherFields);
  for (std::size_t e = 0, n = 0; e < data.Ent.Rows() && n < 500; ++e)
    if (data.Ent[2].Get(e) == "ENSEIGNANT") {
      teachers[1].AddFrom(data.Ent[4], e);
      teachers[2].AddFrom(data.Ent[3], e);
      ++n;
    }
  for (auto _ : state) {
    TResultSlots slots(teachers.Rows(), false);
    slots.Write(MatchTeachers(teachers, data.Ent));
    benchmark::DoNotOptimize(MergedBytes(teachers, data.Ent, slots));
  }
  SetLabel(state);
}

constexpr std::int64_t kUtf8 = 0, kCp1252 = 1;

// The small scale, indexed and literal side by side: the ratio of their times is the gain.
BENCHMARK(BM_StudentMerge)->Name("Small/StudentMerge")->Args({10'000, 30'000, kUtf8})->Args({10'000, 30'000, kCp1252})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudentMergeLiteral)->Name("Small/StudentMergeLiteral")->Args({10'000, 30'000, kUtf8})
    ->Args({10'000, 30'000, kCp1252})->Unit(benchmark::kMillisecond)->Iterations(1);

// The large scale. The first run after the tables are loaded, as a user meets it, then steady runs.
BENCHMARK(BM_StudentMerge)->Name("Big/StudentMergeFirstRun")->Args({300'000, 1'000'000, kUtf8})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StudentMerge)->Name("Big/StudentMerge")->Args({300'000, 1'000'000, kUtf8})
    ->Args({300'000, 1'000'000, kCp1252})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StudentMatchOnly)->Name("Big/StudentMatchOnly")->Args({300'000, 1'000'000, kUtf8})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudentFileBytes)->Name("Big/StudentFileBytes")->Args({300'000, 1'000'000, kUtf8})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeacherMerge)->Name("Big/TeacherMerge")->Args({300'000, 1'000'000, kUtf8})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
