#include "app/other_handler.h"

// GLib's headers come without Qt's: its "signals" keyword clashes with GObject's field names.
#include <gio/gio.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace fenrik {

namespace {

#ifdef FENRIK_APP_ID
constexpr std::string_view kOwnDesktopId = FENRIK_APP_ID ".desktop";
#else
constexpr std::string_view kOwnDesktopId = "org.fenrik.fenrik.desktop";
#endif

struct GObjectDeleter {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

std::filesystem::path Canonical(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path c = std::filesystem::canonical(p, ec);
  return ec ? std::filesystem::path() : c;
}

// This program, by its desktop entry or by what the entry runs (a copy under another name).
bool IsThisProgram(GAppInfo* app) {
  const char* id = g_app_info_get_id(app);
  if (id && std::string_view(id) == kOwnDesktopId) return true;
  const char* exe = g_app_info_get_executable(app);
  if (!exe || !*exe) return false;
  std::unique_ptr<char, decltype(&g_free)> found(g_find_program_in_path(exe), g_free);
  if (!found) return false;
  const std::filesystem::path self = Canonical("/proc/self/exe");
  return !self.empty() && Canonical(found.get()) == self;
}

// The file's type as the desktop tells it apart: by its content, as a file manager does.
std::string ContentType(GFile* file) {
  GPtr<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                         G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  return type ? type : "";
}

}  // namespace

bool OpenWithOtherHandler(const std::string& path) {
  GPtr<GFile> file(g_file_new_for_path(path.c_str()));
  const std::string type = ContentType(file.get());
  if (type.empty()) return false;

  // The default first (the user's choice, else the desktop's), then every other that takes it.
  std::vector<GPtr<GAppInfo>> candidates;
  if (GAppInfo* preferred = g_app_info_get_default_for_type(type.c_str(), FALSE))
    candidates.emplace_back(preferred);
  GList* all = g_app_info_get_all_for_type(type.c_str());
  for (GList* l = all; l; l = l->next) candidates.emplace_back(G_APP_INFO(l->data));
  g_list_free(all);  // the entries are owned by candidates now

  std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
  GList uris{uri.get(), nullptr, nullptr};
  std::vector<GAppInfo*> tried;
  for (const auto& app : candidates) {
    bool seen = false;
    for (GAppInfo* t : tried) seen = seen || g_app_info_equal(t, app.get());
    if (seen || IsThisProgram(app.get())) continue;
    tried.push_back(app.get());
    if (g_app_info_launch_uris(app.get(), &uris, nullptr, nullptr)) return true;
  }
  return false;
}

}  // namespace fenrik
