// The cost of one port listing: QSerialPortInfo against the sysfs reading,
// taking turns, as CPU time of the calling thread (the once-a-second search
// pays it on the user-interface thread). Prints medians and the ratio, and
// whether both gave the same list.
//
//   bench_port_list [LISTINGS]      (default 200 of each)
#include "link/serial_port.h"
#include "link/sysfs_ports.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

bool same(const std::vector<PortInfo>& a, const std::vector<PortInfo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PortInfo& x, const PortInfo& y) {
                          return x.device == y.device && x.vid == y.vid && x.pid == y.pid &&
                                 x.description == y.description;
                      });
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int listings = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    std::vector<double> qt_us, sysfs_us;
    std::vector<PortInfo> qt_ports, sysfs_ports;
    for (int i = 0; i < listings; ++i) {
        double t0 = thread_cpu_us();
        qt_ports = list_qt_ports();
        qt_us.push_back(thread_cpu_us() - t0);
        t0 = thread_cpu_us();
        sysfs_ports = list_sysfs_ports().value_or(std::vector<PortInfo>{});
        sysfs_us.push_back(thread_cpu_us() - t0);
    }
    std::printf("port listing, median CPU of %d each: QSerialPortInfo %.0f us (%zu ports), "
                "sysfs %.0f us (%zu ports): ratio %.1f; lists %s\n",
                listings, median(qt_us), qt_ports.size(), median(sysfs_us), sysfs_ports.size(),
                median(qt_us) / std::max(median(sysfs_us), 1.0),
                same(qt_ports, sysfs_ports) ? "the same" : "differ");
    return 0;
}
