#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again: only missing packages are fetched, after one index update.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git lld
  # libraries
  nlohmann-json3-dev libfmt-dev libicu-dev libssl-dev libyara-dev
  # the literal prefilter in front of libyara
  libhyperscan-dev
  libbrotli-dev libcurl4-openssl-dev zlib1g-dev
  # system tools: systemd's manager over sd-bus, the nftables firewall, the
  # names of graphics cards
  libsystemd-dev libnftables-dev nftables libpci-dev pci.ids
  # volume labels where udev keeps no link, the mount table as the system
  # reads it
  libblkid-dev libmount-dev
  # archive members and mail attachments
  libarchive-dev libgmime-3.0-dev
  # desktop: windows, web view, tray; desktop entries and recent files read
  # through GLib
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libglib2.0-dev
  # administrator rights for the tools that need them (polkit asks the user)
  pkexec
  # benchmarks: the reference scanner, GNU time for the peak memory, and
  # bsdtar for the tree of archives
  yara time libarchive-tools
  # tests
  libgtest-dev libgmock-dev
  # the desktop entries checked and started as the desktop does
  desktop-file-utils libglib2.0-bin
  # removable-drive tests: file systems on loop devices, their attributes
  e2fsprogs btrfs-progs dosfstools ntfs-3g fdisk attr fatattr
  # the real program under a virtual display, driven through WebDriver
  xvfb xauth dbus webkit2gtk-driver
  # the page: its fonts (emoji included), and Chromium for its tests
  fonts-inter fonts-jetbrains-mono fonts-noto-color-emoji chromium
)
# The page is built with node and npm; Debian's only when there is no node.
if ! command -v node >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
