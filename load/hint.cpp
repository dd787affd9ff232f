#include "load/hint.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/fields.h"

namespace jumelor {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The lines of the start of a text, cut as the load cuts them (CR LF, CR or LF), each with whether it
// ends within that start: the last one may go on beyond it.
struct TLine {
  std::string_view Text;
  bool Whole;
};

std::vector<TLine> FirstLines(std::string_view text) {
  const bool all = text.size() <= HintTextBytes;
  text = text.substr(0, HintTextBytes);
  std::vector<TLine> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t at = text.find_first_of("\r\n", from);
    if (at == std::string_view::npos) {
      lines.push_back({text.substr(from), all});
      break;
    }
    lines.push_back({text.substr(from, at - from), true});
    from = at + (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// The fields of a line; of a line cut short, the last field is only the start of one and is dropped.
std::vector<std::string_view> Fields(const TLine& line, char delimiter) {
  std::vector<std::string_view> fields;
  SplitFields(fields, line.Text, delimiter);
  if (!line.Whole && fields.size() > 1) fields.pop_back();
  return fields;
}

// The first `n` configured names of an input, keyed as the load compares them, to count how many of
// them a line's fields hold, each field serving one name as the load hands them out. An empty name
// (an empty line of the field-name file) is no sign of a header: every blank field would hold it.
class TNames {
public:
  TNames(const TStringList& names, std::size_t n, const CodePage& cp) : cp_(cp) {
    for (std::size_t k = 0; k < std::min(names.Count(), n); ++k) {
      if (names[k].empty()) continue;
      std::string key = cp.LookupKey(Fold(names[k]));
      const auto it = std::find(keys_.begin(), keys_.end(), key);
      if (it == keys_.end()) {
        keys_.push_back(std::move(key));
        counts_.push_back(1);
      } else {
        ++counts_[static_cast<std::size_t>(it - keys_.begin())];
      }
      ++count_;
    }
  }

  // How many names counted: the non-empty ones.
  std::size_t Count() const { return count_; }

  std::size_t HeldBy(const std::vector<std::string_view>& fields) const {
    std::vector<std::size_t> left = counts_;
    std::size_t held = 0;
    for (std::string_view f : fields) {
      if (held == count_) break;
      const auto it = std::find(keys_.begin(), keys_.end(), cp_.LookupKey(Trim(f)));
      if (it == keys_.end()) continue;
      std::size_t& l = left[static_cast<std::size_t>(it - keys_.begin())];
      if (l == 0) continue;
      --l;
      ++held;
    }
    return held;
  }

private:
  const CodePage& cp_;
  std::vector<std::string> keys_;
  std::vector<std::size_t> counts_;
  std::size_t count_ = 0;
};

std::size_t Needed(const TInputState& input) { return static_cast<std::size_t>(input.Def.N); }

// Every non-empty field between double quotes, and at least one such field.
bool AllQuoted(const std::vector<std::string_view>& fields) {
  bool any = false;
  for (std::string_view f : fields) {
    f = Trim(f);
    if (f.empty()) continue;
    if (f.size() < 2 || f.front() != '"' || f.back() != '"') return false;
    any = true;
  }
  return any;
}

// A header of text, not the bytes of a binary file read as text: no control byte but the tab.
bool LooksLikeText(std::string_view line) {
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

// Zip packages that office programs write: an OpenDocument spreadsheet names its type in its first
// entry, "mimetype"; an Office Open XML workbook starts with one of the parts every such package holds.
bool IsWorkbookZip(std::string_view start) {
  if (start.size() < 30) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(start[i]); };
  const std::size_t nameLength = byte(26) | (std::size_t{byte(27)} << 8);
  const std::size_t extraLength = byte(28) | (std::size_t{byte(29)} << 8);
  const std::string_view name = start.substr(30, nameLength);
  if (name == "mimetype") {
    const std::size_t content = 30 + nameLength + extraLength;
    return content < start.size() &&
           StartsWith(start.substr(content), "application/vnd.oasis.opendocument.spreadsheet");
  }
  return name == "[Content_Types].xml" || StartsWith(name, "_rels/") || StartsWith(name, "docProps/") ||
         StartsWith(name, "xl/");
}

THeaderHint Kind(THintKind kind) {
  THeaderHint h;
  h.Kind = kind;
  return h;
}

}  // namespace

THeaderHint DiagnoseHeader(std::string_view fileStart, std::string_view text, const TInputState& input,
                           std::span<const TInputState* const> others, const CodePage& cp) {
  fileStart = fileStart.substr(0, HintFileStartBytes);
  if (StartsWith(fileStart, "%PDF-")) return Kind(THintKind::Pdf);
  if (StartsWith(fileStart, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return Kind(THintKind::Workbook);
  if (StartsWith(fileStart, "PK\x03\x04"))
    return Kind(IsWorkbookZip(fileStart) ? THintKind::Workbook : THintKind::Archive);
  if (StartsWith(fileStart, "PK\x05\x06")) return Kind(THintKind::Archive);  // an empty zip

  const std::vector<TLine> lines = FirstLines(text);
  if (lines.empty()) return {};
  const TNames names(input.FieldNames, Needed(input), cp);
  const std::vector<std::string_view> header = Fields(lines[0], kFieldSeparator);
  const std::size_t heldByHeader = names.HeldBy(header);

  // A title or blank lines above the header: a later line holds most of the names, more than the first.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].Whole) break;
    const std::size_t held = names.HeldBy(Fields(lines[i], kFieldSeparator));
    if (held > heldByHeader && 2 * held > names.Count()) {
      THeaderHint h = Kind(THintKind::HeaderBelow);
      h.Line = i + 1;
      return h;
    }
  }

  // Another input's export: the header holds all of its names. A header that holds most of this
  // input's names is this input's file with a renamed column, whatever else it holds: there the
  // field-name file is the remedy, as the message says.
  if (2 * heldByHeader <= names.Count()) {
    const TInputState* best = nullptr;
    std::size_t bestCount = 0;
    for (const TInputState* other : others) {
      // A field-name file too short for its input says nothing of what that input looks like.
      if (other->FieldNames.Count() < Needed(*other)) continue;
      const TNames theirs(other->FieldNames, Needed(*other), cp);
      if (theirs.Count() > bestCount && theirs.HeldBy(header) == theirs.Count()) {
        best = other;
        bestCount = theirs.Count();
      }
    }
    if (best != nullptr) {
      THeaderHint h = Kind(THintKind::OtherInput);
      h.Other = &best->Def;
      return h;
    }
  }

  const std::string_view first = lines[0].Text;
  if (!LooksLikeText(first)) return {};
  if (first.find(kFieldSeparator) == std::string_view::npos) {
    const auto commas = std::count(first.begin(), first.end(), ',');
    const auto tabs = std::count(first.begin(), first.end(), '\t');
    if (commas > 0 || tabs > 0) {
      const char separator = commas >= tabs ? ',' : '\t';
      THeaderHint h = Kind(separator == ',' ? THintKind::Commas : THintKind::Tabs);
      h.Quoted = AllQuoted(Fields(lines[0], separator));
      return h;
    }
  }
  if (AllQuoted(header)) return Kind(THintKind::Quoted);
  return {};
}

}  // namespace jumelor
