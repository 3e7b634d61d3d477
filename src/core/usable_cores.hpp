#pragma once
// How many cores the process can keep busy: the machine's count says little inside a
// container or under taskset, where the CPU affinity or a CPU quota holds it to fewer.
#include <cstddef>
#include <optional>
#include <string_view>

namespace ql {

// Cores a cgroup's CPU quota allows, from cgroup v2's cpu.max text ("200000 100000" is two
// cores; "max 100000" sets no quota); nullopt when the text sets none or cannot be read.
std::optional<double> cores_of_cpu_max(std::string_view text);

// The CPUs of the calling thread's affinity, lowered to the cgroup's quota (rounded up, at
// least 1); the machine's count when neither can be read.
std::size_t usable_cores();

}  // namespace ql
