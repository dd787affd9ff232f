// Reading a big input file through the whole road of a load: the stream road (stream, GetUtf8Text,
// Utf8ToSystemCodePage, whole-text assignment: four whole copies of the text) against the fast road
// (LoadTextInCodePage, then the text handed to the list as one block) and the loads' road
// (LoadTextBlock: read into the block that becomes the text, decoded there on every core, then cut).
//
//   text_bench --data=DIR [--size-mb=100] --generate       writes the input files if missing
//   text_bench --data=DIR [google benchmark flags]          throughput, MB/s (10^6 bytes)
//   text_bench --data=DIR --peak ROAD INPUT SYSTEM          one load in this process, then its peak RSS
//
// ROAD is literal, fast or block; INPUT utf8, cp1252 or utf16le_bom; SYSTEM utf8 or cp1252.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "os/os.h"
#include "reference/loadtext.h"
#include "text/charencstreams.h"
#include "text/codepage.h"
#include "text/decode.h"
#include "text/stringlist.h"

namespace {

using namespace jumelor;

// Both settings keep these defaults unless main overwrites them while parsing, before any road
// runs; only Generate reads the size.
std::string g_data = "bench/out/text";
std::size_t g_sizeMb = 100;

// Each name is both a part of the file name and the case Generate picks its encoding by, so a new
// input needs its own branch there, or it falls into the UTF-16 one.
const char* const kInputs[] = {"utf8", "cp1252", "utf16le_bom"};
const char* const kSystems[] = {"utf8", "cp1252"};

std::string InputPath(const std::string& input) { return g_data + "/input_" + input + ".csv"; }

// ENT-like lines with French names: mostly ASCII, a few accented letters, œ, € and typographic quotes,
// all of them in Windows-1252 so every input holds the same text.
std::string MakeUtf8Text(std::size_t target) {
  // The moduli 16, 16 and 3 in the loop below are the lengths of these tables and must change with
  // them.
  const char* last[] = {"Martin", "Bernard", "Dubois", "Lefèvre", "Girard", "Bonnaire", "Cœur", "Müller",
                        "L’Hôte", "Faure", "André", "Mercier", "Dupré", "Noël", "Garçon", "Brûlé"};
  const char* first[] = {"Zoé", "Léa", "Chloé", "Hugo", "Louis", "Maël", "Noé", "Inès", "Éloïse",
                         "François", "Jérôme", "Anaïs", "Béatrice", "Gaëtan", "Hélène", "Paul"};
  const char* profile[] = {"ELEVE", "PERSRELELEVE", "ENSEIGNANT"};
  // The fixed seed makes the lines repeatable: a smaller target gives a prefix of the lines of a
  // larger one.
  std::mt19937 rng(42);
  std::string text;
  // The loop tests the size before a whole line is added, so the text can pass the target by part
  // of a line; the slack spares a reallocation there.
  text.reserve(target + 256);
  text += "uid;profil;nom;prénom;classe;uid_lié1;uid_lié2;uid_lié3;commentaire\r\n";
  unsigned id = 1000000;
  while (text.size() < target) {
    text += std::to_string(id++);
    text += ';';
    text += profile[rng() % 3];
    text += ';';
    text += last[rng() % 16];
    text += ';';
    text += first[rng() % 16];
    text += ";6e";
    text += static_cast<char>('A' + rng() % 6);
    for (int k = 0; k < 3; ++k) {
      text += ';';
      text += std::to_string(2000000 + rng() % 900000);
    }
    text += (rng() % 4 == 0) ? ";« cantine » 5 €\r\n" : ";\r\n";
  }
  return text;
}

// Expects valid UTF-8 made of sequences of one to three bytes, as MakeUtf8Text produces, so each
// character fits one 16-bit unit and no surrogate pairs are needed.
std::string Utf16LeWithMark(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  // A UTF-8 byte yields at most one two-byte unit, so this bound, with two bytes for the mark, is
  // never exceeded.
  out.reserve(utf8.size() * 2 + 2);
  // Unsigned bytes are needed for the range tests: where char is signed, bytes from 0x80 up would
  // compare as negative.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* end = p + utf8.size();
  while (p < end) {
    // For example, € is E2 82 AC: 0x2000 | 0x80 | 0x2C gives 0x20AC, written low byte first as AC
    // 20.
    char32_t c;
    if (*p < 0x80) c = *p++;
    else if (*p < 0xE0) { c = static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)); p += 2; }
    else { c = static_cast<char32_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)); p += 3; }
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the bytes exact; text mode on Windows would put a CR before each LF byte,
  // even inside UTF-16 units.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int Generate() {
  std::filesystem::create_directories(g_data);
  const std::size_t size = g_sizeMb * 1000 * 1000;
  for (const char* input : kInputs) {
    std::string path = InputPath(input);
    // A file already at least as large as the requested size is kept; a shorter one is written
    // again.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) >= size) continue;
    std::string bytes;
    if (std::strcmp(input, "utf8") == 0) bytes = MakeUtf8Text(size);
    else if (std::strcmp(input, "cp1252") == 0) bytes = CodePage::Create("cp1252")->FromUtf8(MakeUtf8Text(size));
    else bytes = Utf16LeWithMark(MakeUtf8Text(size / 2));
    WriteFile(path, bytes);
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
  }
  return 0;
}

std::size_t LiteralRoad(const std::string& path, const CodePage& cp, TStringList& lines) {
  TCharEncStream stream(cp);
  stream.LoadFromFile(path);
  // This string and the next live until the return, so both still count towards the peak while the
  // list is filled.
  std::string utf8 = stream.GetUtf8Text();
  std::string text = Utf8ToSystemCodePage(utf8, cp);
  lines.SetText(text);
  return lines.Count();
}

std::size_t FastRoad(const std::string& path, const CodePage& cp, TStringList& lines) {
  lines.SetText(LoadTextInCodePage(path, cp));
  return lines.Count();
}

std::size_t BlockRoad(const std::string& path, const CodePage& cp, TStringList& lines) {
  lines.SetText(LoadTextBlock(path, cp));
  return lines.Count();
}

// Any name other than fast or block takes the literal road.
std::size_t Road(const std::string& road, const std::string& path, const CodePage& cp, TStringList& lines) {
  if (road == "fast") return FastRoad(path, cp, lines);
  if (road == "block") return BlockRoad(path, cp, lines);
  return LiteralRoad(path, cp, lines);
}

void BM_Load(benchmark::State& state, std::string road, std::string input, std::string system) {
  // Created once, outside the timed loop, so its cost is not measured.
  auto cp = CodePage::Create(system);
  std::string path = InputPath(input);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("input missing: run with --generate first");
    return;
  }
  const auto size = static_cast<double>(std::filesystem::file_size(path));
  for (auto _ : state) {
    // A new list for each iteration means every load starts empty, and freeing the list is part of
    // the measured time.
    TStringList lines;
    benchmark::DoNotOptimize(Road(road, path, *cp, lines));
  }
  // kIsRate divides the total by the elapsed time: 20 iterations over 100 MB in 4 s show 500 MB/s.
  state.counters["MB/s"] =
      benchmark::Counter(size / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_MB"] = size / 1e6;
}

// This is the high-water mark of the whole process and never falls, which is why --peak runs a
// single load per process.
long PeakRssKb() { return static_cast<long>(os::CurrentProcessUsage().PeakResidentBytes / 1024); }

int Peak(const std::string& road, const std::string& input, const std::string& system) {
  auto cp = CodePage::Create(system);
  std::string path = InputPath(input);
  long before = PeakRssKb();
  TStringList lines;
  std::size_t count = Road(road, path, *cp, lines);
  long peak = PeakRssKb();
  auto size = static_cast<double>(std::filesystem::file_size(path));
  // Kilobytes of 1024 are turned into MB of 10^6 bytes. The ratio uses the whole peak, without
  // subtracting the figure taken before the load: 300000 KB for a 100 MB file gives 307.2 MB and
  // 3.07.
  std::printf("road=%s input=%s system=%s file_MB=%.1f lines=%zu rss_before_MB=%.1f peak_rss_MB=%.1f ratio=%.2f\n",
              road.c_str(), input.c_str(), system.c_str(), size / 1e6, count, static_cast<double>(before) * 1024 / 1e6,
              static_cast<double>(peak) * 1024 / 1e6, static_cast<double>(peak) * 1024 / size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark library expects the program name first, as in argv; arguments not recognised
  // here are added after it.
  std::vector<char*> rest = {argv[0]};
  bool generate = false;
  std::vector<std::string> peak;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--data=", 0) == 0) g_data = a.substr(7);
    else if (a.rfind("--size-mb=", 0) == 0) g_sizeMb = std::stoul(a.substr(10));
    else if (a == "--generate") generate = true;
    else if (a == "--peak" && i + 3 < argc) {
      peak = {argv[i + 1], argv[i + 2], argv[i + 3]};
      i += 3;
    } else rest.push_back(argv[i]);
  }
  // Acting only after the whole parse lets --data and --size-mb come in any position; --generate
  // wins over --peak.
  if (generate) return Generate();
  if (!peak.empty()) return Peak(peak[0], peak[1], peak[2]);

  for (const char* road : {"literal", "fast", "block"}) {
    for (const char* system : kSystems) {
      for (const char* input : kInputs) {
        std::string name = std::string(road) + "/" + input + "/on_" + system;
        // The strings are passed by value because the benchmarks run after this loop has ended.
        // Real time is used because the block road decodes on several cores, whose work the main
        // thread's CPU time would miss.
        benchmark::RegisterBenchmark(name.c_str(), BM_Load, std::string(road), std::string(input), std::string(system))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1.0);
      }
    }
  }
  int n = static_cast<int>(rest.size());
  // Initialize removes the flags it knows and lowers n, so whatever is left is an error.
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
