// The catalogue of OBD-II mode 01 values a display slot can show, and the
// decoder of the vehicle's PIDs-supported bitmaps.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <set>

struct PIDInfo {
    int pid;
    int answer_size;  // data bytes of the ECU's answer; carried, not read
    const char* name; // UTF-8

    QString text() const { return QString::fromUtf8(name); }
};

// The stored order is what every selector lists; it is not alphabetical.
extern const std::array<PIDInfo, 19> PIDS;
// Counts as supported whenever the flex sensor is present.
inline constexpr int PID_ETHANOL = 82;
// The only values the arc and main slots can show.
extern const std::set<int> ARC_ONLY_PIDS;

// PIDs whose bits are set; bit 31 stands for base_pid, bit 0 for base_pid + 31.
// Bits above 31 are ignored.
std::set<int> decode_pid_mask(std::uint64_t mask, int base_pid);
