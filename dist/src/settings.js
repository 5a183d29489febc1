// Build settings the page needs (set by the build, see vite.config.js).

// https address of the project's download page, or "" when the build names
// none: then no download is offered.
export const DOWNLOAD_PAGE = __TALVO_DOWNLOAD_PAGE__;
