// Builds the one page of both windows: index.html, assets/index.js,
// assets/index.css and the favicon. The names carry no hash here: the asset
// embedder gives the script and the style sheet their content-hashed names,
// and a fixed set of names keeps the build's list of page files stable.
//
// Environment, set by dist/CMakeLists.txt:
//   TALVO_PAGE_OUTPUT    folder of the built page files
//   TALVO_PAGE_SETTINGS  JSON file of the build settings the page needs

import { readFileSync } from "node:fs";

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the CMake build sets it)`);
  return value;
}

const settings = JSON.parse(readFileSync(required("TALVO_PAGE_SETTINGS"), "utf8"));

export default {
  base: "/",
  publicDir: "public",
  logLevel: "warn",
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  define: {
    __TALVO_DOWNLOAD_PAGE__: JSON.stringify(settings.download_page),
  },
  build: {
    outDir: required("TALVO_PAGE_OUTPUT"),
    emptyOutDir: true,
    target: "es2020",
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: "assets/index.js",
        assetFileNames: "assets/index[extname]",
      },
    },
  },
};
