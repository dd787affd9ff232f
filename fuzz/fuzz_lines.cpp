// Texts into lines, lines into fields, and the list operations around them. Checked against plain
// models:
// - whole-text assignment cuts exactly at CR LF, CR and LF, no line ever holds a CR or an LF, and the
//   saved form is every line followed by CR LF;
// - SplitFields: the fields joined by the delimiter give the line back, there is one more field than
//   the line holds delimiters, no field holds the delimiter, and both forms of SplitFields agree;
// - trimming and folding as their byte rules say, in TrimEntries and FoldTrimEntries too;
// - the lookup: SameText is reflexive and symmetric, agrees with LookupKey, ignores the a..z folding,
//   and IndexOf answers the first equal entry; under a UTF-8 and a Windows-1252 code page;
// - a list edited by Add, Put, Delete, AddFrom and copies holds what a plain vector holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzsupport.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/stringlist.h"

namespace jumelor::fuzz {
namespace {

void CheckFields(std::string_view line, char delimiter) {
  TStringList fields;
  fields.Add("left over from before");
  SplitFields(fields, line, delimiter);
  std::vector<std::string_view> views{"left over"};
  SplitFields(views, line, delimiter);

  std::size_t delimiters = 0;
  for (char c : line) delimiters += c == delimiter ? 1 : 0;
  FUZZ_CHECK(fields.Count() == delimiters + 1, "field count " + std::to_string(fields.Count()) + " for line " + Hex(line));
  FUZZ_CHECK(views.size() == fields.Count(), "the two SplitFields disagree on the count for line " + Hex(line));
  std::string joined;
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    FUZZ_CHECK(fields.Get(i) == views[i], "the two SplitFields disagree on field " + std::to_string(i));
    FUZZ_CHECK(fields.Get(i).find(delimiter) == std::string_view::npos, "a field holds the delimiter");
    if (i > 0) joined += delimiter;
    joined += fields.Get(i);
  }
  FUZZ_CHECK(joined == line, "joined fields differ from the line: " + Diff(line, joined));

  TStringList trimmed = fields;
  TrimEntries(trimmed);
  TStringList folded = fields;
  FoldTrimEntries(folded);
  FUZZ_CHECK(trimmed.Count() == fields.Count() && folded.Count() == fields.Count(), "trimming changed the count");
  for (std::size_t i = 0; i < fields.Count(); ++i) {
    FUZZ_CHECK(trimmed.Get(i) == ModelTrim(fields.Get(i)), "TrimEntries: " + Hex(fields.Get(i)));
    FUZZ_CHECK(std::string(Trim(fields.Get(i))) == ModelTrim(fields.Get(i)), "Trim: " + Hex(fields.Get(i)));
    FUZZ_CHECK(folded.Get(i) == ModelTrim(ModelFold(fields.Get(i))), "FoldTrimEntries: " + Hex(fields.Get(i)));
    FUZZ_CHECK(Fold(fields.Get(i)) == ModelFold(fields.Get(i)), "Fold: " + Hex(fields.Get(i)));
  }
}

void CheckLookup(const std::vector<std::string>& texts, const TStringList& list, const CodePage& cp) {
  const std::string tag = " [code page " + cp.Name() + "]";
  const std::size_t n = std::min<std::size_t>(texts.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& a = texts[i];
    FUZZ_CHECK(cp.SameText(a, a), "SameText not reflexive: " + Hex(a) + tag);
    FUZZ_CHECK(cp.SameText(a, ModelFold(a)), "folding a..z changed SameText: " + Hex(a) + tag);
    FUZZ_CHECK(cp.LookupKey(a) == cp.LookupKey(ModelFold(a)), "folding a..z changed LookupKey: " + Hex(a) + tag);
    for (std::size_t j = 0; j < n; ++j) {
      const std::string& b = texts[j];
      const bool same = cp.SameText(a, b);
      FUZZ_CHECK(same == cp.SameText(b, a), "SameText not symmetric: " + Hex(a) + " / " + Hex(b) + tag);
      FUZZ_CHECK(same == (cp.LookupKey(a) == cp.LookupKey(b)),
                 "SameText " + std::to_string(same) + " but LookupKey disagrees: " + Hex(a) + " / " + Hex(b) + tag);
    }
    int first = -1;
    for (std::size_t k = 0; k < list.Count(); ++k) {
      if (cp.SameText(list.Get(k), a)) {
        first = static_cast<int>(k);
        break;
      }
    }
    FUZZ_CHECK(list.IndexOf(a, cp) == first, "IndexOf answered " + std::to_string(list.IndexOf(a, cp)) +
                                                 ", first equal entry " + std::to_string(first) + tag);
  }
  FUZZ_CHECK(TStringList().IndexOf("", cp) == -1, "an empty list found something" + tag);
}

// Edits a list and a vector alike, steered by the bytes of the text.
void CheckEditing(const std::vector<std::string>& lines, const TStringList& source, std::string_view steer) {
  TStringList list;
  std::vector<std::string> model;
  for (std::size_t i = 0; i < steer.size() && i < 64; ++i) {
    const auto op = static_cast<unsigned char>(steer[i]);
    const std::string& text = lines.empty() ? std::string() : lines[i % lines.size()];
    switch (op % 5) {
      case 0:
        list.Add(text);
        model.push_back(text);
        break;
      case 1:
        if (!model.empty()) {
          list.Put(op % model.size(), text + "+");
          model[op % model.size()] = text + "+";
        }
        break;
      case 2:
        if (!model.empty()) {
          list.Delete(op % model.size());
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(op % model.size()));
        }
        break;
      case 3:
        if (source.Count() > 0) {
          list.AddFrom(source, op % source.Count());
          model.emplace_back(source.Get(op % source.Count()));
        }
        break;
      default: {
        TStringList copy = list;
        list = TStringList();
        list = copy;
        break;
      }
    }
  }
  FUZZ_CHECK(Entries(list) == model, "the edited list differs from its model");
  bool threw = false;
  try {
    (void)list.Get(model.size());
  } catch (const EListError&) {
    threw = true;
  }
  FUZZ_CHECK(threw, "reading past the end did not raise the list-index error");
}

}  // namespace
}  // namespace jumelor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace jumelor;
  using namespace jumelor::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TStringList list;
  list.Add("left over from before");
  list.SetText(std::string(text));
  const std::vector<std::string> want = ModelLines(text);
  const std::vector<std::string> got = Entries(list);
  FUZZ_CHECK(got == want, "whole-text assignment gave " + std::to_string(got.size()) + " lines, expected " +
                              std::to_string(want.size()) + " for " + Hex(text));
  std::string saved;
  for (const std::string& line : want) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, "a line holds CR or LF");
    saved += line;
    saved += "\r\n";
  }
  FUZZ_CHECK(list.Text() == saved, "the saved form differs: " + Diff(saved, list.Text()));
  TStringList again;
  again.SetText(list.Text());
  FUZZ_CHECK(again == list, "lines saved then read back differ");

  CheckFields(text, ';');
  for (const std::string& line : want) CheckFields(line, ';');
  if (size > 0) CheckFields(text.substr(1), text[0]);

  CheckLookup(want, list, Utf8Cp());
  CheckLookup(want, list, Cp1252());
  CheckEditing(want, list, text);
  return 0;
}
