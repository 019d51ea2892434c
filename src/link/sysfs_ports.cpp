// The port list from sysfs (see sysfs_ports.h). Every listing costs a few
// system calls per real port: the virtual ttys, which are most of the tty
// class, are set apart by one listing of the virtual tty directory.
#include "link/sysfs_ports.h"

#ifdef __linux__

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The names in a directory, without "." and "..".
std::optional<std::vector<std::string>> dir_names(const std::string& path) {
    // An unreadable directory gives an absent result, while an empty one gives an empty list. The
    // caller depends on the difference: it gives up when the tty class is absent.
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

// Reads in blocks until read() reports the end, because the size sysfs reports for an attribute
// isn't the length of its text. An empty file gives an empty string, not an absent one.
std::optional<std::string> read_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; the text gathered so far is kept and
        // the read repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            close(fd);
            if (got < 0)
                return std::nullopt;
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> read_link(const std::string& path) {
    char buffer[4096];
    const ssize_t got = readlink(path.c_str(), buffer, sizeof buffer);
    // readlink() cuts a long target without an error, so a completely filled buffer may hold only
    // part of it and counts as a failure.
    if (got < 0 || got == static_cast<ssize_t>(sizeof buffer))
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// One value of a uevent file ("KEY=VALUE" lines), or absent.
std::optional<std::string> uevent_value(const std::string& uevent, std::string_view key) {
    std::size_t at = 0;
    while (at < uevent.size()) {
        std::size_t end = uevent.find('\n', at);
        if (end == std::string::npos)
            end = uevent.size();
        const std::string_view line(uevent.data() + at, end - at);
        // The key must be followed directly by "=", so a longer key with the same beginning
        // doesn't match. The size test comes first and keeps line[key.size()] within the line.
        // "DEVNAME=ttyUSB0" gives "ttyUSB0".
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<int> parse_number(std::string_view text, int base) {
    // strtol() needs a terminated string, which a view doesn't promise; trimming removes the
    // newline that ends a sysfs attribute.
    const std::string value(trimmed(text));
    if (value.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value.c_str(), &end, base);
    // The whole text must be a number: "12ab" in base 10 is absent rather than 12, and so is a
    // value beyond the range of a long.
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return static_cast<int>(number);
}

// Takes an optional so that a read_file() result can be passed straight in; a missing file then
// gives a missing id. "0483\n" gives 0x483, which is 1155.
std::optional<int> hex_id(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    if (const auto id = parse_number(*text, 16))
        return *id & 0xFFFF;
    return std::nullopt;
}

// `dir` joined with a relative link target, ".." taken lexically (the tty
// class and its parents are plain directories).
std::string resolve(const std::string& dir, const std::string& target) {
    // These views point into `dir` and `target`, which both outlive the joining below.
    std::vector<std::string_view> parts;
    const auto add = [&parts](std::string_view path) {
        std::size_t at = 0;
        while (at <= path.size()) {
            std::size_t end = path.find('/', at);
            if (end == std::string_view::npos)
                end = path.size();
            const std::string_view part = path.substr(at, end - at);
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            at = end + 1;
        }
    };
    // An absolute target replaces `dir`. Otherwise "/sys/class/tty" with "../../devices/x/ttyS0"
    // drops "tty" and "class" and gives "/sys/devices/x/ttyS0".
    if (target.empty() || target.front() != '/')
        add(dir);
    add(target);
    std::string path;
    for (const std::string_view part : parts) {
        path += '/';
        path += part;
    }
    return path.empty() ? std::string("/") : path;
}

// The parent of "/" is "/" again, so a loop that climbs with this needs its own stopping test; the
// loops here compare the length with their top directory.
std::string parent_dir(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Device paths in the order of the device enumeration: one component at a
// time, a path before the paths below it.
bool path_less(std::string_view a, std::string_view b) {
    const auto next = [](std::string_view& path) {
        while (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        const std::size_t end = std::min(path.find('/'), path.size());
        const std::string_view part = path.substr(0, end);
        path.remove_prefix(end);
        return part;
    };
    for (;;) {
        // Comparing whole strings would put "/a-b" before "/a/b", since "-" sorts before "/". By
        // components, "a" comes before "a-b", so "/a/b" is first.
        const std::string_view part_a = next(a);
        const std::string_view part_b = next(b);
        // A path that ends first sorts first. When both end together the answer is false, as the
        // sort requires for equal paths.
        if (part_a.empty() || part_b.empty())
            return part_a.empty() && !part_b.empty();
        if (const int order = part_a.compare(part_b); order != 0)
            return order < 0;
    }
}

// Virtual ports that are listed all the same: Bluetooth rfcomm, tty0tty
// null-modem pairs and the g_serial USB gadget.
bool listed_without_parent(const std::string& name) {
    if (name.rfind("rfcomm", 0) == 0) {
        // A bare "rfcomm" leaves no digits to parse and is refused, as is "rfcomm256".
        const auto number = parse_number(std::string_view(name).substr(6), 10);
        return number && *number >= 0 && *number <= 255;
    }
    return name.rfind("tnt", 0) == 0 || name.rfind("ttyGS", 0) == 0;
}

// A serial8250 port exists for every possible UART; only those with a UART
// type behind them are real.
bool is_real_8250(const std::string& tty_dir, const std::string& device) {
    // The sysfs attribute settles the matter without opening the port. Type 0 is an unknown UART,
    // and text that isn't a number counts as 0.
    if (const auto type = read_file(tty_dir + "/type"))
        return parse_number(*type, 10).value_or(0) != 0;
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const int fd = open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info{};
    const int result = ioctl(fd, TIOCGSERIAL, &info);
    close(fd);
    return result != -1 && info.type != PORT_UNKNOWN;
}

// Ids and description from the nearest USB device (or PCI device) at or
// above `dir`, below `top`.
void read_ids(std::string dir, const std::string& top, PortInfo& port) {
    // `dir` is a copy that climbs one level per turn, also after a `continue`. The length test
    // leaves out `top` itself.
    for (; dir.size() > top.size() && dir.compare(0, top.size(), top) == 0; dir = parent_dir(dir)) {
        const auto uevent = read_file(dir + "/uevent");
        if (!uevent)
            continue;
        // A USB interface directory has a uevent of its own but another DEVTYPE, so the climb
        // passes it and reaches the device that holds the ids. Returning here keeps the PCI ids of
        // the host controller further up from replacing them.
        if (uevent_value(*uevent, "DEVTYPE") == std::optional<std::string>("usb_device")) {
            port.vid = hex_id(read_file(dir + "/idVendor"));
            port.pid = hex_id(read_file(dir + "/idProduct"));
            if (const auto product = read_file(dir + "/product"))
                port.description =
                    QString::fromLatin1(product->data(), static_cast<qsizetype>(product->size()))
                        .simplified();
            return;
        }
        if (const auto pci = uevent_value(*uevent, "PCI_ID")) {
            // PCI_ID holds both ids in hex: "8086:A13D" gives vendor 0x8086 and product 0xA13D.
            const std::size_t colon = pci->find(':');
            if (colon != std::string::npos) {
                port.vid = hex_id(pci->substr(0, colon));
                port.pid = hex_id(pci->substr(colon + 1));
            }
            return;
        }
    }
}

// The path serves only as the sort key; the finished list carries just the ports.
struct Found {
    std::string syspath;
    PortInfo port;
};

QString device_name(const std::string& tty_dir) {
    const auto uevent = read_file(tty_dir + "/uevent");
    const auto name = uevent ? uevent_value(*uevent, "DEVNAME") : std::nullopt;
    return name ? QStringLiteral("/dev/") +
                      QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size()))
                : QString();
}

} // namespace

std::optional<std::vector<PortInfo>> list_sysfs_ports(const QString& sys_root) {
    const std::string root = sys_root.toStdString();
    const std::string class_dir = root + "/class/tty";
    const std::string devices = root + "/devices";
    const std::string virtual_dir = devices + "/virtual/tty";

    const auto names = dir_names(class_dir);
    if (!names)
        return std::nullopt;
    // If the virtual directory can't be read the set stays empty, and every tty goes through the
    // parent search below instead.
    std::unordered_set<std::string> virtual_names;
    if (auto listed = dir_names(virtual_dir))
        virtual_names.insert(listed->begin(), listed->end());

    std::vector<Found> found;
    for (const std::string& name : *names) {
        if (virtual_names.count(name)) {
            if (!listed_without_parent(name))
                continue;
            const std::string syspath = virtual_dir + "/" + name;
            found.push_back({syspath, PortInfo{device_name(syspath), {}, {}, {}}});
            continue;
        }

        const std::string entry = class_dir + "/" + name;
        const auto target = read_link(entry);
        // An entry that isn't a link is used as it stands. It lies outside `devices`, so it gets
        // no parent.
        const std::string syspath = target ? resolve(class_dir, *target) : entry;
        if (!exists(syspath + "/uevent"))
            continue;

        // The nearest directory up the tree that is a device of its own.
        std::string parent;
        // The search starts above the tty's own directory, which has a uevent too. For
        // ".../ttyUSB0/tty/ttyUSB0" the middle "tty" has none, so the parent is ".../ttyUSB0".
        for (std::string dir = parent_dir(syspath);
             dir.size() > devices.size() && dir.compare(0, devices.size(), devices) == 0;
             dir = parent_dir(dir)) {
            if (exists(dir + "/uevent")) {
                parent = dir;
                break;
            }
        }

        PortInfo port;
        port.device = device_name(syspath);
        if (parent.empty()) {
            if (!listed_without_parent(name))
                continue;
        } else {
            // `driver` is a link whose last component names the driver. Without one the port is
            // kept.
            const auto driver = read_link(parent + "/driver");
            if (driver && base_name(*driver) == "serial8250" &&
                !is_real_8250(syspath, port.device.toStdString()))
                continue;
            read_ids(parent, devices, port);
        }
        found.push_back({syspath, std::move(port)});
    }

    // readdir() promises no order, and UsbComDetector::find() takes the first match, so this order
    // decides which of several matching ports is used.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return path_less(a.syspath, b.syspath);
    });
    std::vector<PortInfo> ports;
    ports.reserve(found.size());
    for (Found& f : found)
        ports.push_back(std::move(f.port));
    return ports;
}

#else

std::optional<std::vector<PortInfo>> list_sysfs_ports(const QString&) {
    return std::nullopt;
}

#endif
