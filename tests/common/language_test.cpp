#include "common/language.h"

#include <gtest/gtest.h>

namespace fenrik {
namespace {

constexpr Language J = Language::kJapanese, E = Language::kEnglish;

struct LocaleCase {
  const char* language;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  Language expected;
};

TEST(LanguageTest, ReadsTheLocaleInGettextsOrder) {
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, nullptr, J},  // nothing set: the source language
      {nullptr, nullptr, nullptr, "en_US.UTF-8", E},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", J},
      {nullptr, nullptr, nullptr, "C.UTF-8", J},
      {nullptr, nullptr, nullptr, "POSIX", J},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", J},
      {nullptr, nullptr, nullptr, "en", E},
      {nullptr, nullptr, nullptr, "en_GB.ISO-8859-15@euro", E},
      {nullptr, nullptr, nullptr, "eng", J},  // not "en"
      // LC_MESSAGES before LANG, LC_ALL before both; an empty value is unset.
      {nullptr, nullptr, "ja_JP.UTF-8", "en_US.UTF-8", J},
      {nullptr, nullptr, "en_US.UTF-8", "ja_JP.UTF-8", E},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", J},
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", E},
      {nullptr, "", "", "en_US.UTF-8", E},
      // A set LC_ALL decides even when it names neither language.
      {nullptr, "C", nullptr, "en_US.UTF-8", J},
      // LANGUAGE before all: its first entry in a language we speak decides.
      {"en", "ja_JP.UTF-8", nullptr, nullptr, E},
      {"ja", nullptr, nullptr, "en_US.UTF-8", J},
      {"fr:de:en_GB:ja", nullptr, nullptr, "ja_JP.UTF-8", E},
      {"fr:ja:en", nullptr, nullptr, "en_US.UTF-8", J},
      // ... and one with none passes the choice on.
      {"fr:de", nullptr, nullptr, "en_US.UTF-8", E},
      {"fr::", nullptr, nullptr, "ja_JP.UTF-8", J},
      {"", nullptr, nullptr, "en_US.UTF-8", E},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.language ? c.language : "-") << " | " << (c.lcAll ? c.lcAll : "-") << " | "
                 << (c.lcMessages ? c.lcMessages : "-") << " | " << (c.lang ? c.lang : "-"));
    EXPECT_EQ(LanguageFromLocale(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
  }
}

// The tool speaks Japanese only when asked: scripts under C or a foreign locale get plain English.
TEST(LanguageTest, TheToolSpeaksJapaneseOnlyWhenTheLocaleAsks) {
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, nullptr, E},
      {nullptr, nullptr, nullptr, "C", E},
      {nullptr, nullptr, nullptr, "POSIX", E},
      {nullptr, nullptr, nullptr, "C.UTF-8", E},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", E},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", J},
      {nullptr, nullptr, nullptr, "ja", J},
      {nullptr, "C", nullptr, "ja_JP.UTF-8", E},  // LC_ALL over LANG
      {nullptr, nullptr, "ja_JP.UTF-8", "C", J},  // LC_MESSAGES over LANG
      {nullptr, "ja_JP.eucJP", "C", "C", J},
      {"ja", "C", nullptr, nullptr, J},  // LANGUAGE first
      {"fr:ja", nullptr, nullptr, "C", J},
      {"fr:de", nullptr, nullptr, "ja_JP.UTF-8", J},  // no entry we speak: passed on
      {"en", nullptr, nullptr, "ja_JP.UTF-8", E},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.language ? c.language : "-") << " | " << (c.lcAll ? c.lcAll : "-") << " | "
                 << (c.lcMessages ? c.lcMessages : "-") << " | " << (c.lang ? c.lang : "-"));
    EXPECT_EQ(LanguageFromLocale(c.language, c.lcAll, c.lcMessages, c.lang, LanguageRule::kTool),
              c.expected);
  }
}

TEST(LanguageTest, AFixedLanguageHoldsWhateverTheEnvironment) {
  SetInterfaceLanguage(Language::kEnglish);
  EXPECT_EQ(InterfaceLanguage(), Language::kEnglish);
  SetInterfaceLanguage(Language::kJapanese);
  EXPECT_EQ(InterfaceLanguage(), Language::kJapanese);
}

}  // namespace
}  // namespace fenrik
