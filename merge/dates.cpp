#include "merge/dates.h"

#include <cstddef>
#include <optional>

namespace jumelor {

namespace {

// Digits of s from `at` on, at least `least` and at most `most` of them: their value, `at` moved past.
std::optional<unsigned> Digits(std::string_view s, std::size_t& at, std::size_t least, std::size_t most) {
  unsigned v = 0;
  std::size_t n = 0;
  while (at < s.size() && n < most && s[at] >= '0' && s[at] <= '9') {
    v = v * 10 + static_cast<unsigned>(s[at] - '0');
    ++at;
    ++n;
  }
  if (n < least || (at < s.size() && s[at] >= '0' && s[at] <= '9')) return std::nullopt;
  return v;
}

bool Expect(std::string_view s, std::size_t& at, char c) {
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::uint32_t ReadDate(std::string_view s) noexcept {
  std::size_t at = 0;
  std::optional<unsigned> day, month, year;
  if (const std::size_t dash = s.find('-'); dash == 4 && s.size() >= 8) {
    year = Digits(s, at, 4, 4);
    if (!year || !Expect(s, at, '-')) return 0;
    month = Digits(s, at, 1, 2);
    if (!month || !Expect(s, at, '-')) return 0;
    day = Digits(s, at, 1, 2);
  } else {
    day = Digits(s, at, 1, 2);
    if (!day || !Expect(s, at, '/')) return 0;
    month = Digits(s, at, 1, 2);
    if (!month || !Expect(s, at, '/')) return 0;
    year = Digits(s, at, 4, 4);
  }
  if (!day || !month || !year) return 0;
  // A time may follow, after a blank or a T.
  if (at < s.size() && s[at] != ' ' && s[at] != '\t' && s[at] != 'T') return 0;
  if (*year < 1 || *month < 1 || *month > 12 || *day < 1) return 0;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  if (*day > kDays[*month - 1] + (*month == 2 && leap ? 1u : 0u)) return 0;
  return *year * 10000 + *month * 100 + *day;
}

TBirth CompareBirth(std::uint32_t person, std::uint32_t account) noexcept {
  if (person == 0 || account == 0) return TBirth::Unknown;
  return person == account ? TBirth::Same : TBirth::Differs;
}

}  // namespace jumelor
