/*
 * Follows registration settings from the profile's text to the parameters the chain uses.
 * LoadSettings reads the section into a RegisterSettings that keeps layout, edge and target as the
 * user's text, StoreSettings writes it back, and RegisterParamsFor parses and checks it. Bad
 * values are therefore reported only at that last step, as a bad-input result with a reason in the
 * current language.
 */
#include "batch/register_settings.h"

#include <gtest/gtest.h>

#include "batch/profile.h"
#include "batch/settings.h"
#include "tests/support/scoped_language.h"

namespace fenrik {
namespace {

TEST(RegisterSettings, AProfileWithoutTheSectionHasRegistrationOffAndKeepsNoSection) {
  Profile p;
  p.LoadText("[Output]\nFolder=/tmp\n");
  Settings s = LoadSettings(p);
  // A missing section equals default settings, which convert without error to disabled parameters.
  // Having no registration is a valid state and not a bad input.
  EXPECT_EQ(s.registration, RegisterSettings{});
  const Loaded<RegisterParams> params = RegisterParamsFor(s.registration);
  ASSERT_TRUE(params.ok());
  EXPECT_FALSE(params.value.enabled);
  // Storing the defaults must not add a section, so a profile that never used registration is not
  // given one just by being saved.
  StoreSettings(s, {}, "/w", p);
  EXPECT_EQ(p.Text().find("[Register]"), std::string::npos);
}

TEST(RegisterSettings, TheSectionRoundTripsAfterEveryOtherKey) {
  Profile p;
  Settings s = LoadSettings(p);
  // In order: layout, edge, refuse, dpi, targetX, targetY. The target stays text, so 120.5 returns
  // exactly as written, with no rounding through a number.
  s.registration = {"acme", "find", true, 400, "120.5", "20"};
  StoreSettings(s, {}, "/w", p);
  const std::string text = p.Text();
  EXPECT_NE(
      text.find("[Register]\nLayout=acme\nEdge=find\nOnFailure=refuse\nDpi=400\nTargetX=120.5\n"
                "TargetY=20\n"),
      std::string::npos)
      << text;
  // A missing [DrawColor] fails here as well, because find then gives npos, the largest value. A
  // missing [Register] would pass, but the check above has already caught it.
  EXPECT_LT(text.find("[DrawColor]"), text.find("[Register]"));
  Profile again;
  again.LoadText(text);
  EXPECT_EQ(LoadSettings(again).registration, s.registration);
  // Turned off later, the section stays to say so.
  s.registration.layout.clear();
  // This profile already holds the section, so it must be kept with an empty Layout. Dropping it,
  // or leaving the old keys alone, would lose the user's choice to turn registration off.
  StoreSettings(s, {}, "/w", again);
  again.LoadText(again.Text());
  EXPECT_EQ(LoadSettings(again).registration.layout, "");
  EXPECT_NE(again.Text().find("Layout=\n"), std::string::npos);
}

TEST(RegisterSettings, ParametersFromTheProfile) {
  const testing::ScopedLanguage english(Language::kEnglish);
  struct Case {
    RegisterSettings s;
    bool usable;
    const char* error;  // part of it
  };
  // Dpi 0 and an empty target mean not given and are accepted; a negative dpi is not. A target
  // needs both distances, written as plain non-negative decimals: 1e3 is refused although it is a
  // number in C++.
  const Case cases[] = {
      {{"acme", "top", false, 0, "", ""}, true, ""},
      {{"round", "bottom", true, 300, "100", "12.5"}, true, ""},
      {{"round 6@0, slot 12x3@80", "left", false, 0, "", ""}, true, ""},
      {{"acmee", "top", false, 0, "", ""}, false, "is no layout"},
      {{"acme", "middle", false, 0, "", ""}, false, "is no edge"},
      {{"acme", "top", false, -3, "", ""}, false, "-3 dpi"},
      {{"acme", "top", false, 0, "100", ""}, false, "both TargetX and TargetY"},
      {{"acme", "top", false, 0, "-4", "10"}, false, "not two distances"},
      {{"acme", "top", false, 0, "1e3", "10"}, false, "not two distances"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s.layout + " " + c.s.edge);
    const Loaded<RegisterParams> p = RegisterParamsFor(c.s);
    ASSERT_EQ(p.ok(), c.usable) << p.result.reason;
    // A refused setting is checked for its status and part of its reason only; the parameters are
    // looked at just for usable cases.
    if (!c.usable) {
      EXPECT_EQ(p.result.status, Status::kBadInput);
      EXPECT_NE(p.result.reason.find(c.error), std::string::npos) << p.result.reason;
      continue;
    }
    EXPECT_TRUE(p.value.enabled);
    EXPECT_EQ(p.value.onFailure == RegisterFailure::kRefuse, c.s.refuse);
    EXPECT_EQ(p.value.hasTarget, !c.s.targetX.empty());
  }
  // The second case sets every field, so it shows the texts "100" and "12.5" arriving as numbers
  // and the edge name as its enum value.
  const RegisterParams round = RegisterParamsFor(cases[1].s).value;
  EXPECT_EQ(round.edge, SheetEdge::kBottom);
  EXPECT_DOUBLE_EQ(round.dpi, 300);
  EXPECT_DOUBLE_EQ(round.targetX, 100);
  EXPECT_DOUBLE_EQ(round.targetY, 12.5);
}

// Why a profile's or a command line's registration cannot be used, whole, in the language asked
// for; the words the user writes (top, round, edge=MM, TargetX) stay as written.
TEST(RegisterSettings, WhySettingsCannotBeUsedInEachLanguage) {
  struct Case {
    RegisterSettings s;
    Language language;
    const char* reason;
  };
  // Several values lie just past a limit: 9601 dpi against 9600, a hole at 600 mm against 500, a
  // diameter of 60 mm against 50. Two 6 mm holes set 3 mm apart overlap, since their centres would
  // need more than 6 mm between them. Each case breaks one rule, so the reason does not depend on
  // which check comes first.
  const Case cases[] = {
      {{"acme", "middle", false, 0, "", ""},
       Language::kJapanese,
       "\"middle\"は端の名前ではありません (top, bottom, left, right, find)"},
      {{"acme", "middle", false, 0, "", ""},
       Language::kEnglish,
       "\"middle\" is no edge (top, bottom, left, right or find)"},
      {{"acme", "top", false, 9601, "", ""},
       Language::kJapanese,
       "解像度9601dpiは使えません (1..9600)"},
      {{"acme", "top", false, 9601, "", ""},
       Language::kEnglish,
       "a resolution of 9601 dpi cannot be used (1 to 9600)"},
      {{"acme", "top", false, 0, "", "10"},
       Language::kJapanese,
       "位置合わせ先にはTargetXとTargetYの両方が必要です"},
      {{"acme", "top", false, 0, "-4", "10"},
       Language::kJapanese,
       "位置合わせ先 \"-4\", \"10\" がmm単位の2つの距離ではありません"},
      {{"acme", "top", false, 0, "-4", "10"},
       Language::kEnglish,
       "the target position \"-4\", \"10\" is not two distances in mm"},
      {{"acmee", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"acmee\"は穴の配置ではありません (acme, round、または\"round 6.35@0, slot "
       "12.7x3.2@101.6\"のような穴)"},
      {{"acmee", "top", false, 0, "", ""},
       Language::kEnglish,
       "\"acmee\" is no layout (acme, round, or holes such as \"round 6.35@0, slot "
       "12.7x3.2@101.6\")"},
      {{"round 6@0, oval 3@50", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"oval\": 穴は\"round\"か\"slot\"です"},
      {{"round6@0, round 6@50", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"round6@0\": \"round D@OFFSET\"か\"slot LxW@OFFSET\"で指定して下さい"},
      {{"round6@0, round 6@50", "top", false, 0, "", ""},
       Language::kEnglish,
       "\"round6@0\": say \"round D@OFFSET\" or \"slot LxW@OFFSET\""},
      {{"round 6@0, round 6", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"round 6\": 穴の位置の前に'@'がありません"},
      {{"round 6@0, round 6@600", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"round 6@600\": 位置が500mm以内の数値ではありません"},
      {{"round 6@0, round 60@100", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"round 60@100\": 直径は0.5..50mmで指定して下さい"},
      {{"round 6@0, slot 12@100", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"slot 12@100\": 長穴の大きさはLxW (各0.5..50mm) で指定して下さい"},
      {{"round 6@0, slot 3x12@100", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"slot 3x12@100\": 長穴は端に沿う向きの方が長くなければなりません"},
      {{"round 6@0, round 6@50; rim=3", "top", false, 0, "", ""},
       Language::kJapanese,
       "\"rim=3\": ';'の後には\"edge=MM\" (0..100) を指定して下さい"},
      {{"round 6@0", "top", false, 0, "", ""},
       Language::kJapanese,
       "用紙の傾きを求めるには穴が2つ以上必要です"},
      {{"round 6@0, round 6@3", "top", false, 0, "", ""},
       Language::kJapanese,
       "0.000000mmと3.000000mmの穴が重なっているか近過ぎます"},
      {{"round 6@0, round 6@3", "top", false, 0, "", ""},
       Language::kEnglish,
       "holes at 0.000000 and 3.000000 mm overlap or nearly touch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s.layout + " " + c.s.edge + " " + c.s.targetX);
    // Must be in place before RegisterParamsFor runs, because the reason is put together as text
    // during that call.
    const testing::ScopedLanguage language(c.language);
    EXPECT_EQ(RegisterParamsFor(c.s).result.reason, c.reason);
  }
  // Past the most holes a layout takes.
  std::string many = "round 3@0";
  // With the first hole this makes 17, one more than allowed. They are 3 mm wide, 10 mm apart and
  // end at 160 mm, so neither the overlap check nor the 500 mm limit can be what refuses them.
  for (int i = 1; i <= 16; ++i) many += ", round 3@" + std::to_string(10 * i);
  const testing::ScopedLanguage japanese(Language::kJapanese);
  EXPECT_EQ(RegisterParamsFor({many, "top", false, 0, "", ""}).result.reason,
            "穴が16を超えています");
}

}  // namespace
}  // namespace fenrik
