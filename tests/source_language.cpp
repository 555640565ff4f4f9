// Tests compare the system's own texts, so they run in the source language whatever the locale
// of the one who runs them.
#include "common/language.h"

namespace {
[[maybe_unused]] const bool kSourceLanguage =
    (fenrik::SetInterfaceLanguage(fenrik::Language::kJapanese), true);
}  // namespace
