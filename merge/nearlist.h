// The near accounts' lists, as the search keeps them: shared by the index's search and the plain one the
// tests check it against. Internal to merge/ and its checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "load/tables.h"
#include "merge/near.h"

namespace jumelor {

// Contained accounts met, by person and name: how common each name is among a person's near accounts.
struct TContainedCount {
  std::unordered_map<std::uint64_t, std::uint32_t> ByName;  // (person, which name, the name) -> accounts
  std::unordered_map<std::uint64_t, bool> Seen;             // (person, ENT row), counted once
  static std::uint64_t NameKey(std::uint32_t person, bool onFirst, std::string_view name) {
    return (std::hash<std::string_view>{}(name) * 0x9E3779B97F4A7C15ULL) ^ (std::uint64_t{person} << 1) ^
           (onFirst ? 1u : 0u);
  }
  void Add(std::uint32_t person, std::uint32_t row, bool onFirst, std::string_view name) {
    if (!Seen.try_emplace((std::uint64_t{person} << 32) | row, true).second) return;
    ++ByName[NameKey(person, onFirst, name)];
  }
};


// A person's list once every account was met: how common each contained name is among the person's
// near accounts, the order again with it, and the first account's twin.
void FinishNearList(TNearList& list, std::uint32_t person, const TContainedCount& contained,
                    const TColumnView& entFirst, const TColumnView& entLast, const TLooseFold& fold);

}  // namespace jumelor
