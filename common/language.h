#pragma once

namespace fenrik {

// The languages the program speaks. Japanese is the source of every text and the default.
enum class Language { kJapanese, kEnglish };

// Which language a locale that names neither gives (C, POSIX, de_DE, nothing set): the window
// speaks its source language, Japanese; the tool, read by scripts and logs, plain English.
enum class LanguageRule { kWindow, kTool };

// The language the locale asks for, in gettext's order: the first Japanese or English entry of
// LANGUAGE (a colon-separated list), else the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty; a null or empty value counts as unset. A locale naming neither language gives
// the rule's own.
Language LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages,
                            const char* lang, LanguageRule rule = LanguageRule::kWindow);
// The same from the process environment.
Language LanguageOfEnvironment(LanguageRule rule);

// The language of every text the program shows: the process environment's, read on first use,
// unless fixed before.
Language InterfaceLanguage();
// Fixes it, for the program start and for tests; every thread sees it from then on.
void SetInterfaceLanguage(Language language);

}  // namespace fenrik
