// Tests compare the system's own texts, so they run in the source language whatever the locale
// of the one who runs them, and so do the programs they start; the English tests ask for English
// themselves.
#include <cstdlib>
#include <initializer_list>

#include "common/language.h"

namespace {

bool UseSourceLanguage() {
  // LANGUAGE asks for Japanese under both the window's rule and the tool's, while LANG keeps a
  // locale every machine has.
  for (const char* name : {"LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
  ::setenv("LANGUAGE", "ja", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  fenrik::SetInterfaceLanguage(fenrik::Language::kJapanese);
  return true;
}

[[maybe_unused]] const bool kSourceLanguage = UseSourceLanguage();

}  // namespace
