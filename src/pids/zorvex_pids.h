// The catalogue of OBD-II mode 01 values a display slot can show, and the
// decoder of the vehicle's PIDs-supported bitmaps.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <set>

struct PIDInfo {
    int pid;
    int answer_size;
    const char* name; // UTF-8

    QString text() const { return QString::fromUtf8(name); }
};

extern const std::array<PIDInfo, 19> PIDS;
inline constexpr int PID_ETHANOL = 82;
extern const std::set<int> ARC_ONLY_PIDS;

// PIDs whose bits are set; bit 31 stands for base_pid, bit 0 for base_pid + 31.
std::set<int> decode_pid_mask(std::uint64_t mask, int base_pid);
