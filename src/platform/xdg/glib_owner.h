#pragma once

#include <gio/gdesktopappinfo.h>
#include <glib.h>

#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace talvo::platform {

// Owners of GLib objects: every key file, bookmark file, application entry,
// string, string list and error is released when its owner leaves scope,
// whatever path the code takes.

struct KeyFileUnref {
  void operator()(GKeyFile* keys) const { g_key_file_unref(keys); }
};
using KeyFileOwner = std::unique_ptr<GKeyFile, KeyFileUnref>;

struct BookmarkFileFree {
  void operator()(GBookmarkFile* bookmarks) const { g_bookmark_file_free(bookmarks); }
};
using BookmarkFileOwner = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfoOwner = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using CharsOwner = std::unique_ptr<gchar, GFree>;

struct StrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};
using StrvOwner = std::unique_ptr<gchar*, StrvFree>;

class GlibError {
 public:
  GlibError() = default;
  GlibError(const GlibError&) = delete;
  GlibError& operator=(const GlibError&) = delete;
  ~GlibError() { g_clear_error(&error_); }

  GError** out() { return &error_; }
  bool is_set() const { return error_ != nullptr; }
  bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  std::string message() const { return error_ != nullptr ? error_->message : ""; }
  // The French lead, then GLib's own message: "lead : message".
  std::string text(std::string_view lead) const { return fmt::format("{} : {}", lead, message()); }

 private:
  GError* error_ = nullptr;
};

}  // namespace talvo::platform
