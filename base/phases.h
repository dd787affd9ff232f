// Where a run's time goes: named marks between the steps of a load or a merge, kept only when asked
// for (jumelor-cli with JUMELOR_TEMPS set prints them at the end). Costs one test when not asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jumelor::phases {

// Starts keeping marks; the first phase starts now.
void Enable();
bool Enabled() noexcept;
// Ends the phase running since the previous mark (or since Enable) and names it. From any thread.
void Mark(std::string_view name);
// One line per phase: its name, wall time, processor time (all threads) and the page faults of the
// process during it.
std::string Report();

}  // namespace jumelor::phases
