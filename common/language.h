#pragma once

namespace fenrik {

// The languages the program speaks. Japanese is the source of every text and the default.
enum class Language { kJapanese, kEnglish };

// The language the locale asks for, in gettext's order: the first Japanese or English entry of
// LANGUAGE (a colon-separated list), else the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty. Japanese unless that names English; a null or empty value counts as unset.
Language LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages,
                            const char* lang);

// The language of every text the program shows: the process environment's, read on first use,
// unless fixed before.
Language InterfaceLanguage();
// Fixes it, for the program start and for tests; every thread sees it from then on.
void SetInterfaceLanguage(Language language);

}  // namespace fenrik
