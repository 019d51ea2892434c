#!/usr/bin/env python3
"""Plays the gauge on the device end of the simulated USB port for one
connection: waits for the Read request, checks it byte for byte, answers it
and reports what it received."""
import os
import select
import sys
import termios
import time
import tty

READ_REQUEST = (b'{"Type": "Read", "TurboParameters": {}, "ShiftParameters": {}, '
                b'"OxygenParameters": {}, "ScreenParameters": {}, "FlexSensorType": {}, '
                b'"BoostSensorType": {}, "DeviceParameters": {}, "PIDsAvailables": {}}\n')
ANSWER = (b'{"Type": "Read", "TurboParameters": {"Alert": 1.5, "ZeroPowerOn": 1}, '
          b'"DeviceParameters": {"SoftVersion": "2.3.1", "ChipSerial": "ZX-E2E"}}\n')


def main() -> int:
    path, timeout = sys.argv[1], float(sys.argv[2])
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            print("gauge: device end never appeared", file=sys.stderr)
            return 2
        time.sleep(0.05)
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd, termios.TCSANOW)
    got = b""
    while len(got) < len(READ_REQUEST) and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            got += os.read(fd, 4096)
    if got != READ_REQUEST:
        print(f"gauge: expected the Read request, got {got!r}", file=sys.stderr)
        return 1
    os.write(fd, ANSWER)
    print(f"gauge: Read request received ({len(got)} bytes), answered")
    time.sleep(0.5)
    os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
