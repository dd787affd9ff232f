// Code pages on Linux: the locale's codeset, and ICU for the tables, case folding and decomposition.
#include <langinfo.h>
#include <locale.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <stdexcept>

#include "os/os.h"

namespace jumelor::os {

namespace {

// ICU's converter for each Windows code page number it is asked for.
struct IcuPage {
  int Number;
  const char* IcuName;
};

// The only numbers SingleByteTable accepts: one that isn't listed is refused, even if ICU has a
// converter for it. UTF-8 (65001) has no entry, as it isn't an 8-bit page.
constexpr IcuPage kIcuPages[] = {
    {1250, "windows-1250"}, {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"},
    {1254, "windows-1254"}, {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"},
    {1258, "windows-1258"}, {874, "windows-874"},   {437, "ibm-437"},       {850, "ibm-850"},
    {852, "ibm-852"},       {866, "ibm-866"},       {20866, "KOI8-R"},      {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
};

}  // namespace

std::string SystemCodeset() {
  // The codeset setlocale(LC_ALL, "") would give, without changing the process's locale.
  std::string codeset;
  // Null when the environment names a locale that isn't installed; the answer is then an empty
  // string.
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (loc != static_cast<locale_t>(nullptr)) {
    const char* cs = nl_langinfo_l(CODESET, loc);
    // Copied before freelocale, because the text belongs to the locale object.
    if (cs != nullptr) codeset = cs;
    freelocale(loc);
  }
  return codeset;
}

bool SingleByteTable(int codePage, char32_t (&table)[256]) {
  const char* name = nullptr;
  for (const IcuPage& p : kIcuPages)
    if (p.Number == codePage) name = p.IcuName;
  if (name == nullptr) return false;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(name, &err);
  if (U_FAILURE(err) || cnv == nullptr) return false;
  // A converter that may need several bytes for a character can't be described by 256 entries.
  if (ucnv_getMaxCharSize(cnv) != 1) {
    ucnv_close(cnv);
    return false;
  }
  // Without this, ICU would put a substitute character in place of an unmapped byte and report
  // success; stopping makes it an error, which the loop turns into U+FFFD.
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    UChar out[4];
    // Reset for each byte, since ICU calls return at once when handed an earlier failure: one
    // undefined byte would spoil all those after it.
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cnv, out, 4, &in, 1, &err);
    // Exactly one UTF-16 unit is accepted, so the cast gives the whole character: byte 0x80 of
    // page 1252 gives U+20AC.
    table[b] = U_SUCCESS(err) && n == 1 ? static_cast<char32_t>(out[0]) : char32_t{0xFFFD};
  }
  ucnv_close(cnv);
  return true;
}

// One character in, one out: U+00C9 gives U+00E9, while U+00DF stays itself rather than becoming
// "ss".
char32_t FoldCase(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::u32string Decompose(char32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  // ICU owns this shared instance, so it is never deleted here.
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
  icu::UnicodeString out;
  if (U_SUCCESS(err) && nfd->getDecomposition(static_cast<UChar32>(c), out)) {
    std::u32string result;
    // Steps by whole characters, not UTF-16 units, so a surrogate pair becomes a single char32_t.
    for (int32_t i = 0; i < out.length(); i = out.moveIndex32(i, 1)) result += static_cast<char32_t>(out.char32At(i));
    return result;
  }
  return std::u32string(1, c);
}

bool HasSystemComparison() { return false; }

// Linux has no comparison of its own for 8-bit text: the lookup compares by FoldCase and never asks.
bool SystemSameText(int, std::string_view, std::string_view) {
  // Reached only by a caller that didn't ask HasSystemComparison() first.
  throw std::logic_error("no system comparison on this system");
}

std::string SystemTextKey(int, std::string_view) { throw std::logic_error("no system comparison on this system"); }

const TAsciiKeys* SystemAsciiKeys(int) { return nullptr; }

}  // namespace jumelor::os
