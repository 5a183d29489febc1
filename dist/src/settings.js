// Build settings the page needs (set by the build, see vite.config.js).

// https address of the installer, file name TalvoSetup-latest.exe.
export const INSTALLER_ADDRESS = __TALVO_INSTALLER_ADDRESS__;
