#include "common/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/language.h"

namespace fenrik {
namespace {

// The "%s" and "%d" fields in order: FillText fills them by position, so both languages must
// ask for the same values in the same order.
std::string Fields(std::string_view text) {
  std::string fields;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd')) fields += text[++i];
  }
  return fields;
}

bool HasJapanese(std::string_view text) {
  // Every kana, CJK and full- or half-width form is three UTF-8 bytes led by E3..E9 or EF.
  for (unsigned char c : text)
    if ((c >= 0xE3 && c <= 0xE9) || c == 0xEF) return true;
  return false;
}

TEST(TextsTest, WithAnEnglishLocaleEveryTextHasItsEnglish) {
  const Language english = LanguageFromLocale(nullptr, nullptr, nullptr, "en_US.UTF-8");
  ASSERT_EQ(english, Language::kEnglish);
  SetInterfaceLanguage(english);
  for (int i = 0; i < static_cast<int>(TextId::kCount); ++i) {
    const auto id = static_cast<TextId>(i);
    SCOPED_TRACE(i);
    const std::string_view japanese = SystemText(id, Language::kJapanese);
    const std::string_view shown = SystemText(id);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown, SystemText(id, Language::kEnglish));
    EXPECT_NE(shown, japanese);
    EXPECT_FALSE(HasJapanese(shown)) << shown;
    EXPECT_EQ(Fields(shown), Fields(japanese)) << shown << " | " << japanese;
  }
  SetInterfaceLanguage(Language::kJapanese);
}

TEST(TextsTest, JapaneseIsTheSourceAndTheDefault) {
  // The system's own wording, as the window and the tool have always shown it.
  EXPECT_EQ(SystemText(TextId::kNoDigitPlace), "ファイル名テンプレート中には'？'が必要です");
  EXPECT_EQ(SystemText(TextId::kNoDigitPlace, Language::kEnglish),
            "The file name template needs a '?'");
  EXPECT_EQ(SystemText(TextId::kClassifyDepth, {"a.bmp", "1"}),
            "16万色/256色以外の為処理出来ませんでした\nﾌｧｲﾙ=a.bmp\n色=1bit");
}

}  // namespace
}  // namespace fenrik
