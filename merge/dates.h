// Birth dates as the exports write them, read as days of the calendar: the merge tells homonyms apart by
// them, the review list weighs them as evidence.
#pragma once

#include <cstdint>
#include <string_view>

namespace jumelor {

// A date as the exports write it: dd/mm/yyyy, d/m/yyyy or yyyy-mm-dd, alone or followed by a blank or
// a T and anything (a time). Answers yyyymmdd, or 0 for text that is no such date of the calendar,
// which counts as unknown, never as equal to another.
std::uint32_t ReadDate(std::string_view text) noexcept;

// An account's birth date against the person's.
enum class TBirth : std::uint8_t { Same, Unknown, Differs };
TBirth CompareBirth(std::uint32_t person, std::uint32_t account) noexcept;

}  // namespace jumelor
