# The system libraries that src/platform talks through, found once for the
# platform's library and for the fuzz build, which compiles the same sources:
# systemd's manager over sd-bus, nftables for the firewall, libpci for the
# names of graphics cards, libblkid for a volume's label where udev keeps no
# link for it, GLib for desktop entries and recent files as the desktop reads
# them, libmount for the mount table as the system reads it.
# Sets TALVO_PLATFORM_SYSTEM_LIBRARIES to their imported targets.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
pkg_check_modules(NFTABLES REQUIRED IMPORTED_TARGET GLOBAL libnftables)
pkg_check_modules(PCI REQUIRED IMPORTED_TARGET GLOBAL libpci)
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET GLOBAL blkid)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET GLOBAL gio-unix-2.0)
pkg_check_modules(MOUNT REQUIRED IMPORTED_TARGET GLOBAL mount)
set(TALVO_PLATFORM_SYSTEM_LIBRARIES PkgConfig::SYSTEMD PkgConfig::NFTABLES PkgConfig::PCI
    PkgConfig::BLKID PkgConfig::GIO_UNIX PkgConfig::MOUNT)
