#include "zorvex_pids.h"

const std::array<PIDInfo, 19> PIDS = {};
const std::set<int> ARC_ONLY_PIDS = {11, 12, 20};

std::set<int> decode_pid_mask(std::uint64_t, int) { return {}; }
