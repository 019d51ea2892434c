#!/usr/bin/env bash
# A simulated USB serial port of the gauge, for machines without one: the
# unmodified configurator (QSerialPortInfo, QSerialPort) finds a USB CDC-ACM
# device 0483:5740 and its tty /dev/ttyACM0, whose other end is a
# pseudo-terminal that the gauge simulator plays. It all happens in a private
# mount namespace: sysfs, /dev and /run change only as the programs inside it
# see them. Needs root, util-linux (unshare, nsenter) and socat
# (scripts/install-deps installs them).
#
#   simulated-usb-port.sh [--dir DIR] run [PORT OPTIONS] [--mode sysfs|udev]
#                         [--no-udev-record] [--] COMMAND [ARG...]
#       Plugs the port in and runs COMMAND inside the namespace; returns its
#       exit status. A signal to the tool goes on to COMMAND. When COMMAND
#       ends, the port goes with the namespace.
#   simulated-usb-port.sh [--dir DIR] unplug
#       As a cdc_acm disconnect: the tty hangs up (an open descriptor reads
#       end of file, writes fail), then the device, its tty, the /dev node,
#       the links and the udev record go.
#   simulated-usb-port.sh [--dir DIR] plug [PORT OPTIONS]
#       Plugs it in again, on a new pseudo-terminal.
#   simulated-usb-port.sh [--dir DIR] replug [PORT OPTIONS]
#       unplug (when plugged in), then plug.
#   simulated-usb-port.sh [--dir DIR] exec COMMAND [ARG...]
#       Runs COMMAND inside the namespace, in the tool's own process (so a
#       signal sent to it reaches COMMAND), in the current folder.
#   simulated-usb-port.sh [--dir DIR] status
#
# PORT OPTIONS: --serial TEXT (205E3072524B), --tty ttyACMn (ttyACM0),
# --product-id HEX (5740). A plug keeps the last values unless given again,
# so "replug --serial 1 --tty ttyACM1" plugs in another gauge under another
# name.
#
# Modes:
#   sysfs  (default) the tty class lists only the simulated port; libudev
#          refuses its device folder (not on sysfs), so Qt reads sysfs itself.
#   udev   the host's ttys stay listed, and the programs inside get
#          SYSTEMD_DEVICE_VERIFY_SYSFS=0, under which libudev accepts the
#          folder; Qt then takes the USB ids from the udev record
#          (/run/udev/data/c166:N), which --no-udev-record leaves out.
#
# DIR (default $ZORVEX_USB_PORT_DIR, else /tmp/zorvex-usb-port) holds
#   gauge                   the device end while plugged in: open it and play
#                           the gauge (build/tools/zorvex-gauge-sim DIR/gauge)
#   state/namespace.pid     written once the port is plugged in and COMMAND
#                           starts: the process whose namespace exec enters
#   state/*.pid             the other processes the tool started (socat)
# One namespace at a time per DIR. Limits: the baud rate and the modem lines
# do nothing; no hotplug events are sent (a new port list sees plug and
# unplug); the node /dev/ttyACMn is the pseudo-terminal's (major 136).
set -euo pipefail
shopt -s nullglob dotglob

self=$(readlink -f "$0")
say() { echo "simulated-usb-port: $*" >&2; }
die() {
  say "$*"
  exit 1
}
usage() { sed -n '2,/^set -e/{/^#/s/^# \{0,1\}//p}' "$self"; }

dir=${ZORVEX_USB_PORT_DIR:-/tmp/zorvex-usb-port}
if [ "${1:-}" = --dir ]; then
  [ $# -ge 2 ] || die "--dir needs a folder"
  dir=$2
  shift 2
fi
dir=$(realpath -m -- "$dir")
state=$dir/state
gauge_end=$dir/gauge
# The namespace's own tmpfs: what its private copies hide stays reachable here.
ns_area=$dir/namespace
# The source name of every tmpfs the tool mounts (as findmnt shows them).
tmpfs_name=zorvex-usb-port

# ---------------------------------------------------------------- settings
# The port as plugged in last; kept in state/settings for later commands.
vendor_id=0483
product_id=5740
bcd_device=0200
manufacturer="Zorvex Racing"
product="K7Q4X Gauge"
serial=205E3072524B
tty=ttyACM0
mode=sysfs
udev_record=1
# Where the simulated host controller sits; chosen at run where the host has none.
pci_root=
slot=
bus=

# The settings are read as shell code by root: DIR and its state must be
# this user's own and closed to others (a default folder in /tmp could have
# been made by anyone).
check_owner() {
  local folder
  for folder in "$dir" "$state"; do
    [ -d "$folder" ] || continue
    if [ "$(stat -c %u "$folder")" != "$(id -u)" ] ||
      [ -n "$(find "$folder" -maxdepth 0 -perm /022)" ]; then
      die "$folder must belong to $(id -un) and be writable by nobody else"
    fi
  done
}
load_settings() {
  check_owner
  [ -f "$state/settings" ] || die "no simulated port in $dir (start one with run)"
  # shellcheck source=/dev/null
  . "$state/settings"
}
save_settings() {
  local name
  for name in product_id serial tty mode udev_record pci_root slot bus; do
    printf '%s=%q\n' "$name" "${!name}"
  done >"$state/settings.new"
  mv "$state/settings.new" "$state/settings"
}

# PORT OPTIONS from the arguments; sets `consumed` to the number taken.
port_options() {
  consumed=0
  while [ $# -gt 0 ]; do
    case $1 in
      --serial | --tty | --product-id) [ $# -ge 2 ] || die "$1 needs a value" ;;
    esac
    case $1 in
      --serial)
        [[ $2 =~ ^[A-Za-z0-9]+$ ]] || die "--serial: letters and digits only"
        serial=$2
        ;;
      --tty)
        [[ $2 =~ ^ttyACM[0-9]+$ ]] || die "--tty: a name ttyACMn"
        tty=$2
        ;;
      --product-id)
        [[ $2 =~ ^[0-9a-fA-F]{4}$ ]] || die "--product-id: four hexadecimal digits"
        product_id=${2,,}
        ;;
      *) return 0 ;;
    esac
    shift 2
    consumed=$((consumed + 2))
  done
}

# The sysfs and /dev names of the port as now set.
layout() {
  minor=${tty#ttyACM}
  controller=$pci_root/$slot
  hub=$controller/usb$bus
  usb_device=$hub/$bus-1
  control_interface=$usb_device/$bus-1:1.0
  data_interface=$usb_device/$bus-1:1.1
  tty_dir=$control_interface/tty/$tty
  vendor_word=${manufacturer// /_}
  model_word=${product// /_}
  by_id=usb-${vendor_word}_${model_word}_$serial-if00
  by_path=pci-$slot-usb-0:1:1.0
  udev_data=/run/udev/data/c166:$minor
}

# A PCI slot and a USB bus number that the host doesn't use.
choose_place() {
  pci_root=/sys/devices/pci0000:00
  [ -d "$pci_root" ] || pci_root=/sys/devices
  local candidate
  for candidate in 0000:00:14.0 0000:00:1a.0 0000:00:1d.0 0000:00:1e.0; do
    if [ ! -e "$pci_root/$candidate" ]; then
      slot=$candidate
      break
    fi
  done
  [ -n "$slot" ] || die "no free PCI slot name under $pci_root"
  bus=1
  while [ -e "/sys/bus/usb/devices/usb$bus" ]; do bus=$((bus + 1)); done
}

# Whether the process `pid` runs. One that has ended but whose parent hasn't
# taken its status yet (a zombie: socat started by a plug or replug has lost
# its parent, and whoever adopted it may be slow to take it) has closed its
# files and counts as ended.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) } # the fields after the name: the state first
  [ "${stat:0:1}" != Z ]
}
alive() { [ -s "$1" ] && running "$(cat "$1")"; }

# ---------------------------------------------- the pseudo-terminal pair
# socat joins two pseudo-terminals: the application's end (bound to
# /dev/ttyACMn inside) and the device end (DIR/gauge). Ending socat closes
# both masters: each open end hangs up, as a real disconnect hangs up the tty.
start_link() {
  rm -f "$state/application-end" "$gauge_end"
  socat -d pty,rawer,link="$state/application-end" pty,rawer,link="$gauge_end" \
    </dev/null >>"$state/socat.log" 2>&1 &
  echo $! >"$state/socat.pid"
  local tries=100
  until [ -e "$state/application-end" ] && [ -e "$gauge_end" ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || die "socat made no pseudo-terminals (see $state/socat.log)"
    sleep 0.05
  done
  # Any user may open the port, as with the gauge's access rules.
  chmod 666 "$(readlink -f "$state/application-end")" "$(readlink -f "$gauge_end")"
}
stop_link() {
  if alive "$state/socat.pid"; then
    local pid
    pid=$(cat "$state/socat.pid")
    kill "$pid" 2>/dev/null || true
    # Hung up only once socat has closed the masters.
    while running "$pid"; do sleep 0.02; done
  fi
  rm -f "$state/socat.pid" "$state/application-end" "$gauge_end"
}

# ------------------------------------------------- inside the namespace
# A tmpfs over the folder `path` with the mode given, noted as the
# namespace's own by its device number.
private_tmpfs() {
  mount -n -t tmpfs -o "mode=$2" "$tmpfs_name" "$1"
  stat -c %d "$1" >>"$ns_area/own-devices"
}
# A private, writable copy of the folder `path` over it: a tmpfs holding its
# entries (sub-folders and files bound in, links and device nodes made anew),
# so that new entries show inside only. (overlayfs doesn't stack on sysfs.)
private_copy() {
  local path=$1 kept entry name links=() nodes=()
  kept=$ns_area/kept$(printf %s "$path" | tr '/:' '__')
  mkdir -p "$kept"
  mount -n --rbind "$path" "$kept"
  private_tmpfs "$path" "$(stat -c %a "$path")"
  for entry in "$kept"/*; do
    name=${entry##*/}
    if [ -L "$entry" ]; then
      links+=("$entry")
    elif [ -c "$entry" ] || [ -b "$entry" ]; then
      nodes+=("$entry")
    elif [ -d "$entry" ]; then
      mkdir "$path/$name"
      mount -n --rbind "$entry" "$path/$name"
    else
      : >"$path/$name"
      mount -n --bind "$entry" "$path/$name"
    fi
  done
  # New device nodes of the same numbers, mode and owner, all in one copy:
  # /dev/ptmx made here opens the pts instance beside it.
  [ ${#nodes[@]} -eq 0 ] || cp -a -t "$path" "${nodes[@]}"
  [ ${#links[@]} -eq 0 ] || cp -P -t "$path" "${links[@]}"
}
# Makes the folder `path` exist, writable for this namespace only.
private_folder() {
  local path=$1 existing=$1
  while [ ! -d "$existing" ]; do existing=${existing%/*}; done
  grep -qxF "$(stat -c %d "$existing")" "$ns_area/own-devices" || private_copy "$existing"
  mkdir -p "$path"
}
put() { # put FILE LINE...: the file with these lines
  mkdir -p "${1%/*}"
  local file=$1
  shift
  printf '%s\n' "$@" >"$file"
}
sys_link() { # sys_link FOLDER NAME TARGET: FOLDER/NAME -> /sys/TARGET, relative
  local up=.. rest=${1#/sys/}
  while [[ $rest == */* ]]; do
    rest=${rest#*/}
    up=$up/..
  done
  ln -sfn "$up/$2" "$1/$3"
}

# The host controller and its root hub: what stays while the device is out.
make_controller() {
  private_folder "$hub"
  put "$controller/uevent" DRIVER=xhci_hcd PCI_CLASS=C0330 PCI_ID=8086:A36D \
    PCI_SUBSYS_ID=8086:7270 "PCI_SLOT_NAME=$slot"
  put "$controller/vendor" 0x8086
  put "$controller/device" 0xa36d
  put "$controller/class" 0x0c0330
  sys_link "$controller" bus/pci subsystem
  sys_link "$controller" bus/pci/drivers/xhci_hcd driver
  put "$hub/uevent" MAJOR=189 "MINOR=$(((bus - 1) * 128))" \
    "DEVNAME=bus/usb/$(printf %03d "$bus")/001" DEVTYPE=usb_device DRIVER=usb \
    PRODUCT=1d6b/2/0 TYPE=9/0/1 "BUSNUM=$(printf %03d "$bus")" DEVNUM=001
  put "$hub/idVendor" 1d6b
  put "$hub/idProduct" 0002
  put "$hub/product" "xHCI Host Controller"
  put "$hub/manufacturer" "Linux xhci-hcd"
  put "$hub/serial" "$slot"
  put "$hub/busnum" "$bus"
  put "$hub/devnum" 1
  put "$hub/bDeviceClass" 09
  put "$hub/speed" 480
  sys_link "$hub" bus/usb subsystem
  sys_link "$hub" bus/usb/drivers/usb driver
}

# The gauge: a USB device with the CDC ACM control interface (which owns the
# tty) and the data interface, as cdc_acm registers it.
plug_inside() {
  local application_end
  application_end=$(readlink -f "$state/application-end")
  [ -c "$application_end" ] || die "no pseudo-terminal for the port"
  local usb_product
  usb_product=$(printf %x/%x/%x $((16#$vendor_id)) $((16#$product_id)) $((16#$bcd_device)))
  put "$usb_device/uevent" MAJOR=189 "MINOR=$(((bus - 1) * 128 + 1))" \
    "DEVNAME=bus/usb/$(printf %03d "$bus")/002" DEVTYPE=usb_device DRIVER=usb \
    "PRODUCT=$usb_product" TYPE=2/0/0 "BUSNUM=$(printf %03d "$bus")" DEVNUM=002
  put "$usb_device/idVendor" "$vendor_id"
  put "$usb_device/idProduct" "$product_id"
  put "$usb_device/bcdDevice" "$bcd_device"
  put "$usb_device/manufacturer" "$manufacturer"
  put "$usb_device/product" "$product"
  put "$usb_device/serial" "$serial"
  put "$usb_device/bDeviceClass" 02
  put "$usb_device/bNumInterfaces" " 2"
  put "$usb_device/bConfigurationValue" 1
  put "$usb_device/busnum" "$bus"
  put "$usb_device/devnum" 2
  put "$usb_device/devpath" 1
  put "$usb_device/speed" 12
  put "$usb_device/version" " 2.00"
  put "$usb_device/removable" removable
  sys_link "$usb_device" bus/usb subsystem
  sys_link "$usb_device" bus/usb/drivers/usb driver
  local folder number class subclass protocol
  for number in 0 1; do
    if [ "$number" = 0 ]; then
      folder=$control_interface class=02 subclass=02 protocol=01
    else
      folder=$data_interface class=0a subclass=00 protocol=00
    fi
    put "$folder/uevent" DEVTYPE=usb_interface DRIVER=cdc_acm "PRODUCT=$usb_product" \
      TYPE=2/0/0 "INTERFACE=$((16#$class))/$((16#$subclass))/$((16#$protocol))" \
      "MODALIAS=usb:v${vendor_id^^}p${product_id^^}d${bcd_device}dc02dsc00dp00ic${class^^}isc${subclass}ip${protocol}in0$number"
    put "$folder/bInterfaceNumber" "0$number"
    put "$folder/bInterfaceClass" "$class"
    put "$folder/bInterfaceSubClass" "$subclass"
    put "$folder/bInterfaceProtocol" "$protocol"
    put "$folder/bAlternateSetting" " 0"
    sys_link "$folder" bus/usb subsystem
    sys_link "$folder" bus/usb/drivers/cdc_acm driver
  done
  # The tty class device, listed in the class and by its number.
  put "$tty_dir/uevent" MAJOR=166 "MINOR=$minor" "DEVNAME=$tty"
  put "$tty_dir/dev" "166:$minor"
  sys_link "$tty_dir" class/tty subsystem
  ln -sfn "../../../$bus-1:1.0" "$tty_dir/device"
  ln -sfn "../../${tty_dir#/sys/}" "/sys/class/tty/$tty"
  ln -sfn "../../${tty_dir#/sys/}" "/sys/dev/char/166:$minor"
  # udev's record of the tty, where libudev finds the USB ids.
  if [ "$udev_record" = 1 ]; then
    local since_boot
    since_boot=$(awk '{ printf "%d", $1 * 1000000 }' /proc/uptime)
    put "$udev_data" "S:serial/by-id/$by_id" "S:serial/by-path/$by_path" "I:$since_boot" \
      E:ID_BUS=usb "E:ID_VENDOR_ID=$vendor_id" "E:ID_MODEL_ID=$product_id" \
      "E:ID_REVISION=$bcd_device" "E:ID_VENDOR=$vendor_word" \
      "E:ID_VENDOR_ENC=${manufacturer// /\\x20}" "E:ID_MODEL=$model_word" \
      "E:ID_MODEL_ENC=${product// /\\x20}" "E:ID_SERIAL=${vendor_word}_${model_word}_$serial" \
      "E:ID_SERIAL_SHORT=$serial" E:ID_TYPE=generic E:ID_USB_INTERFACES=:020201:0a0000: \
      E:ID_USB_INTERFACE_NUM=00 E:ID_USB_DRIVER=cdc_acm "E:ID_PATH=$by_path" \
      "E:ID_PATH_TAG=${by_path//[.:]/_}" \
      "E:DEVLINKS=/dev/serial/by-id/$by_id /dev/serial/by-path/$by_path" \
      E:TAGS=:systemd: E:CURRENT_TAGS=:systemd: G:systemd Q:systemd V:1
  fi
  # The node: the application's pseudo-terminal bound in, and udev's links.
  : >"/dev/$tty"
  mount -n --bind "$application_end" "/dev/$tty"
  private_folder /dev/serial/by-id
  private_folder /dev/serial/by-path
  ln -sfn "../../$tty" "/dev/serial/by-id/$by_id"
  ln -sfn "../../$tty" "/dev/serial/by-path/$by_path"
}

unplug_inside() {
  local link
  for link in /dev/serial/by-id/* /dev/serial/by-path/*; do
    [ "$(readlink "$link")" != "../../$tty" ] || rm -f "$link"
  done
  if mountpoint -q "/dev/$tty"; then umount -n -l "/dev/$tty"; fi
  rm -f "/dev/$tty" "/sys/class/tty/$tty" "/sys/dev/char/166:$minor" "$udev_data"
  rm -rf "$usb_device"
}

setup_inside() {
  mkdir -p "$ns_area"
  mount -n -t tmpfs -o mode=700 "$tmpfs_name" "$ns_area"
  : >"$ns_area/own-devices"
  if [ "$mode" = udev ]; then
    private_copy /sys/class/tty
  else
    private_tmpfs /sys/class/tty 755
  fi
  private_copy /sys/dev/char
  private_folder /run/udev/data
  # Lock files (LCK..ttyACM0) stay inside too, in a folder of their own.
  [ -d /run/lock ] || private_folder /run/lock
  private_tmpfs /run/lock 1777
  private_copy /dev
  make_controller
}

# The environment of the programs inside.
inside_environment() {
  if [ "$mode" = udev ]; then export SYSTEMD_DEVICE_VERIFY_SYSFS=0; fi
}
enter() { # enter COMMAND...: runs it inside the namespace
  alive "$state/namespace.pid" || die "no simulated port is running in $dir"
  inside_environment
  exec nsenter -t "$(cat "$state/namespace.pid")" -m --wd="$PWD" -- "$@"
}
plugged() { alive "$state/socat.pid"; }

# ------------------------------------------------------------- commands
need_root() { [ "$(id -u)" = 0 ] || die "needs root (a mount namespace, bind mounts)"; }

command=${1:-}
[ $# -eq 0 ] || shift
case $command in
  run)
    need_root
    for tool in unshare nsenter socat; do
      command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps)"
    done
    while [ $# -gt 0 ]; do
      port_options "$@"
      shift "$consumed"
      case ${1:-} in
        --mode)
          if [ $# -lt 2 ] || ! [[ $2 =~ ^(sysfs|udev)$ ]]; then die "--mode: sysfs or udev"; fi
          mode=$2
          shift 2
          ;;
        --no-udev-record)
          udev_record=0
          shift
          ;;
        --)
          shift
          break
          ;;
        -*) die "run: unknown option $1" ;;
        *) break ;;
      esac
    done
    [ $# -gt 0 ] || die "run: no command given"
    if alive "$state/namespace.pid"; then
      die "a simulated port already runs in $dir (namespace $(cat "$state/namespace.pid"))"
    fi
    check_owner
    mkdir -p "$state"
    check_owner
    rm -f "$state"/*.pid
    : >"$state/socat.log"
    choose_place
    save_settings
    start_link
    trap 'stop_link; rm -f "$state/namespace.pid"; rmdir "$ns_area" 2>/dev/null || true' EXIT
    # The namespace's first process runs in the background, so that this
    # shell takes a signal at once (it would wait for a foreground child
    # first) and hands it on.
    unshare -m --propagation private -- "$self" --dir "$dir" __inside "$@" &
    child=$!
    for name in TERM INT HUP; do
      # shellcheck disable=SC2064
      trap "kill -$name $child 2>/dev/null || true" "$name"
    done
    status=0
    while :; do
      wait "$child" && status=0 || status=$?
      kill -0 "$child" 2>/dev/null || break
    done
    exit "$status"
    ;;
  __inside)
    load_settings
    layout
    setup_inside
    plug_inside
    echo $$ >"$state/namespace.pid.new"
    mv "$state/namespace.pid.new" "$state/namespace.pid"
    inside_environment
    exec "$@"
    ;;
  unplug)
    load_settings
    alive "$state/namespace.pid" || die "no simulated port is running in $dir"
    plugged || die "not plugged in"
    stop_link
    "$self" --dir "$dir" exec "$self" --dir "$dir" __unplug
    ;;
  plug | replug)
    load_settings
    alive "$state/namespace.pid" || die "no simulated port is running in $dir"
    if plugged; then
      [ "$command" = replug ] || die "already plugged in (replug plugs it in anew)"
      stop_link
      "$self" --dir "$dir" exec "$self" --dir "$dir" __unplug
    fi
    port_options "$@"
    shift "$consumed"
    [ $# -eq 0 ] || die "$command: unexpected $1"
    save_settings
    start_link
    "$self" --dir "$dir" exec "$self" --dir "$dir" __plug
    ;;
  __plug)
    load_settings
    layout
    plug_inside
    ;;
  __unplug)
    load_settings
    layout
    unplug_inside
    ;;
  exec)
    load_settings
    [ "${1:-}" != -- ] || shift
    [ $# -gt 0 ] || die "exec: no command given"
    enter "$@"
    ;;
  status)
    if [ ! -f "$state/settings" ] || ! alive "$state/namespace.pid"; then
      echo "not running"
      exit 1
    fi
    load_settings
    echo "namespace: process $(cat "$state/namespace.pid") ($mode mode)"
    if plugged; then
      echo "plugged in: /dev/$tty, USB $vendor_id:$product_id, serial $serial;" \
        "device end $gauge_end -> $(readlink -f "$gauge_end")"
    else
      echo "unplugged"
    fi
    ;;
  -h | --help | help) usage ;;
  *)
    usage >&2
    exit 2
    ;;
esac
