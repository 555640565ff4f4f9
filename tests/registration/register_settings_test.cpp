#include "batch/register_settings.h"

#include <gtest/gtest.h>

#include "batch/profile.h"
#include "batch/settings.h"

namespace fenrik {
namespace {

TEST(RegisterSettings, AProfileWithoutTheSectionHasRegistrationOffAndKeepsNoSection) {
  Profile p;
  p.LoadText("[Output]\nFolder=/tmp\n");
  Settings s = LoadSettings(p);
  EXPECT_EQ(s.registration, RegisterSettings{});
  const Loaded<RegisterParams> params = RegisterParamsFor(s.registration);
  ASSERT_TRUE(params.ok());
  EXPECT_FALSE(params.value.enabled);
  StoreSettings(s, {}, "/w", p);
  EXPECT_EQ(p.Text().find("[Register]"), std::string::npos);
}

TEST(RegisterSettings, TheSectionRoundTripsAfterEveryOtherKey) {
  Profile p;
  Settings s = LoadSettings(p);
  s.registration = {"acme", "find", true, 400, "120.5", "20"};
  StoreSettings(s, {}, "/w", p);
  const std::string text = p.Text();
  EXPECT_NE(
      text.find("[Register]\nLayout=acme\nEdge=find\nOnFailure=refuse\nDpi=400\nTargetX=120.5\n"
                "TargetY=20\n"),
      std::string::npos)
      << text;
  EXPECT_LT(text.find("[DrawColor]"), text.find("[Register]"));
  Profile again;
  again.LoadText(text);
  EXPECT_EQ(LoadSettings(again).registration, s.registration);
  // Turned off later, the section stays to say so.
  s.registration.layout.clear();
  StoreSettings(s, {}, "/w", again);
  again.LoadText(again.Text());
  EXPECT_EQ(LoadSettings(again).registration.layout, "");
  EXPECT_NE(again.Text().find("Layout=\n"), std::string::npos);
}

TEST(RegisterSettings, ParametersFromTheProfile) {
  struct Case {
    RegisterSettings s;
    bool usable;
    const char* error;  // part of it
  };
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
    if (!c.usable) {
      EXPECT_EQ(p.result.status, Status::kBadInput);
      EXPECT_NE(p.result.reason.find(c.error), std::string::npos) << p.result.reason;
      continue;
    }
    EXPECT_TRUE(p.value.enabled);
    EXPECT_EQ(p.value.onFailure == RegisterFailure::kRefuse, c.s.refuse);
    EXPECT_EQ(p.value.hasTarget, !c.s.targetX.empty());
  }
  const RegisterParams round = RegisterParamsFor(cases[1].s).value;
  EXPECT_EQ(round.edge, SheetEdge::kBottom);
  EXPECT_DOUBLE_EQ(round.dpi, 300);
  EXPECT_DOUBLE_EQ(round.targetX, 100);
  EXPECT_DOUBLE_EQ(round.targetY, 12.5);
}

}  // namespace
}  // namespace fenrik
