/*
 * Picks Japanese or English from locale settings and keeps the choice in one atomic that threads
 * share. InterfaceLanguage consults the environment only while that atomic is undecided.
 * SetInterfaceLanguage overwrites it unconditionally, even after a first use.
 */
#include "common/language.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace fenrik {
namespace {

// "en_GB.UTF-8@euro" -> English; other languages, "C" and "POSIX" -> none.
std::optional<Language> LanguageOfLocaleName(std::string_view name) {
  // Without any of these marks the search gives npos and substr keeps the whole name, so a plain
  // "ja" matches too.
  const std::string_view code = name.substr(0, name.find_first_of("_.@"));
  if (code == "en") return Language::kEnglish;
  if (code == "ja") return Language::kJapanese;
  return std::nullopt;
}

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

constexpr int kUndecided = -1;
std::atomic<int> g_language{kUndecided};

}  // namespace

Language LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages,
                            const char* lang, LanguageRule rule) {
  const Language neither = rule == LanguageRule::kTool ? Language::kEnglish : Language::kJapanese;
  if (IsSet(language)) {
    std::string_view list(language);
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      if (auto found = LanguageOfLocaleName(list.substr(0, colon))) return *found;
      // For "de:en_US", "de" gives none, its three characters with the colon go, and "en_US" gives
      // English.
      list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
  }
  for (const char* value : {lcAll, lcMessages, lang}) {
    // The first set value decides even when it names neither language: LC_ALL=C hides LANG=ja_JP.
    if (IsSet(value)) return LanguageOfLocaleName(value).value_or(neither);
  }
  return neither;
}

Language LanguageOfEnvironment(LanguageRule rule) {
  return LanguageFromLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                            std::getenv("LC_MESSAGES"), std::getenv("LANG"), rule);
}

Language InterfaceLanguage() {
  int value = g_language.load(std::memory_order_acquire);
  if (value == kUndecided) {
    const Language read = LanguageOfEnvironment(LanguageRule::kWindow);
    // A language fixed meanwhile wins over the environment's.
    int expected = kUndecided;
    g_language.compare_exchange_strong(expected, static_cast<int>(read), std::memory_order_acq_rel);
    // Loaded again because a failed exchange leaves another thread's value, which may differ from
    // the one read here.
    value = g_language.load(std::memory_order_acquire);
  }
  return static_cast<Language>(value);
}

void SetInterfaceLanguage(Language language) {
  g_language.store(static_cast<int>(language), std::memory_order_release);
}

}  // namespace fenrik
