#include "merge/keys.h"

#include <string>

#include "text/chars.h"

namespace jumelor {

TKeyRule::TKeyRule(const CodePage& cp) : cp_(cp), bytes_(cp.KeyBytes()) {
  // Most identifiers are plain ASCII. A key is made character by character, so when the code page
  // keys every ASCII character as its small letter (checked here, once), a plain ASCII text's key
  // is its small letters, and it can be hashed and compared straight from the text.
  std::string ascii(128, '\0');
  for (std::size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>(i);
  std::string lower = ascii;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  asciiIsLower_ = cp.LookupKey(ascii) == lower;
  // Where the system keys ASCII characters by weights of its own instead (Windows), the key of a plain
  // ASCII text is put together here from those: asking the system, or building a string, for each of
  // millions of identifiers costs more than the rest of the merge.
  const TAsciiKeys* keys = bytes_ == nullptr && !asciiIsLower_ ? cp.AsciiKeys() : nullptr;
  if (keys != nullptr && keys->Suffix.size() <= kSuffix) keys_ = keys;
}

bool TKeyRule::Weighted(std::string_view text, std::uint64_t& h) const noexcept {
  if (text.size() > kWeighted || !keys_->Covers(text)) return false;
  char key[2 * kWeighted + kSuffix];
  const char* end = keys_->KeyInto(text, key);
  h = words::Finish(words::HashBytes<false>(0, std::string_view(key, static_cast<std::size_t>(end - key))));
  return true;
}

bool TKeyRule::WeightedSame(std::string_view a, std::string_view b, bool& same) const noexcept {
  if (!keys_->Covers(a) || !keys_->Covers(b)) return false;
  same = keys_->SameKey(a, b);
  return true;
}

}  // namespace jumelor
