// Tests compare the system's own texts, so they run in the source language whatever the locale
// of the one who runs them, and so do the programs they start; the English tests ask for English
// themselves.
#include <cstdlib>
#include <initializer_list>

#include "common/language.h"

namespace {

bool UseSourceLanguage() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
  ::setenv("LANG", "C.UTF-8", 1);
  fenrik::SetInterfaceLanguage(fenrik::Language::kJapanese);
  return true;
}

[[maybe_unused]] const bool kSourceLanguage = UseSourceLanguage();

}  // namespace
