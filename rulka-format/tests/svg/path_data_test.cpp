#include "rulka/format/svg/path_data.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>

namespace rulka::format {
namespace RULKA_UNITY_ID {

TEST(ScanSvgNumber, ReadsSvgNumberSyntax) {
  struct Case {
    const char* text;
    std::optional<float> value;
    std::size_t position;  // after the call
  };
  const Case cases[] = {
      {"0.5.5", 0.5f, 3},                                                    // a second point ends a number
      {"1-2", 1.0f, 1},                                                      // so does a sign
      {"  ,, 7", 7.0f, 6},                                                   // separators may hold commas
      {"+.5e-1x", 0.05f, 6},                                                 // sign, bare fraction, exponent
      {"1e", 1.0f, 1},                                                       // an exponent needs digits
      {"2E+", 2.0f, 1},                                                      //
      {"5.", 5.0f, 2},                                                       // digits then a bare point
      {"1e40", std::nullopt, 4},                                             // overflow: nothing, but consumed
      {".", std::nullopt, 0},                                                // a lone point is not consumed
      {"-", std::nullopt, 0},                                                // nor a lone sign
      {" -x", std::nullopt, 1},                                              // the separators stay consumed
      {"abc", std::nullopt, 0},  {"", std::nullopt, 0}, {"1e-50", 0.0f, 5},  // underflow is zero
  };
  for (const Case& c : cases) {
    NumberScanner scanner{c.text, 0};
    EXPECT_EQ(scan_svg_number(scanner), c.value) << c.text;
    EXPECT_EQ(scanner.position, c.position) << c.text;
  }
}

TEST(ScanSvgNumber, RoundsCorrectly) {
  // Parsing through double and then narrowing gets these wrong.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"7.038531e-26", 0x15AE43FDu},
      {"16777217", 0x4B800000u},  // ties to even: 16777216
      {"0.1", 0x3DCCCCCDu},
      {"-1e-50", 0x80000000u},  // signed zero
  };
  for (const auto& [text, bits] : cases) {
    NumberScanner scanner{text, 0};
    const std::optional<float> value = scan_svg_number(scanner);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*value), bits) << text;
  }
}

TEST(ParseNumberList, StepsOverWhatItCannotRead) {
  EXPECT_EQ(parse_number_list("10,20 30-40"), (std::vector<float>{10, 20, 30, -40}));
  EXPECT_EQ(parse_number_list("a1b2"), (std::vector<float>{1, 2}));
  EXPECT_EQ(parse_number_list("1e40 5"), (std::vector<float>{5}));
  EXPECT_TRUE(parse_number_list("").empty());
  EXPECT_TRUE(parse_number_list(" , ").empty());
}

std::vector<SvgPath> contours_of(const std::string& d, std::uint32_t segments = 16) {
  auto contours = parse_path_data(d, segments);
  EXPECT_TRUE(contours) << d;
  return contours.value_or(std::vector<SvgPath>{});
}

TEST(ParsePathData, CommandsAndRecovery) {
  struct Case {
    const char* d;
    std::vector<SvgPath> want;
  };
  const SvgPath triangle{{0, 0}, {10, 0}, {10, 10}};
  const Case cases[] = {
      {"M0 0 L10 0 10 10 Z", {triangle}},
      {"m 10 10 20 0 0 20 z", {{{10, 10}, {30, 10}, {30, 30}}}},                       // implicit l after m
      {"M0,0,,L,10,0,,10,10", {triangle}},                                             // commas are separators
      {"M0 0L10 0L10 10Z L-10 0 L-10 10", {triangle, {{0, 0}, {-10, 0}, {-10, 10}}}},  // restarts at the start
      {"M 0 0 L 10", {}},                                                              // L lacks a number
      {"M0 0 L10 0 X 5 5 L10 10 Z", {triangle}},                                       // an unknown letter is skipped
      {"M0 0 L5 Z", {}},                                                               // recovery eats the Z
      {"M0 0 L10 0 L10 10 Z 5 5", {triangle}},                                         // numbers after Z are skipped
      {"M1 1 h5 v5 H0 Z", {{{1, 1}, {6, 1}, {6, 6}, {0, 6}}}},
      {"M0 0 A0 5 0 0 1 10 0 L10 10 Z", {triangle}},        // rx = 0: a straight segment
      {"M0 0 L10 0 A5 5 0 0 1 10 0 L10 10 Z", {triangle}},  // an arc to where it starts adds nothing
      {"M0 0 L10 0 L10 10 L0 0 Z", {triangle}},             // the closing repeat is removed
  };
  for (const Case& c : cases) EXPECT_EQ(contours_of(c.d), c.want) << c.d;
}

TEST(ParsePathData, CurvesAddSegmentsPointsEndingExactlyOnTheEnd) {
  const auto cubic = contours_of("M0 0 C 0 10 10 10 10 0", 4);
  ASSERT_EQ(cubic.size(), 1u);
  ASSERT_EQ(cubic[0].size(), 5u);
  EXPECT_EQ(cubic[0].back(), (Vector2{10, 0}));
  EXPECT_FLOAT_EQ(cubic[0][2].y, 7.5f);  // t = 1/2

  // S reflects the last cubic's second control point, T the quadratic's.
  const auto smooth = contours_of("M0 0 C0 10 10 10 10 0 S20 -10 20 0", 2);
  ASSERT_EQ(smooth.size(), 1u);
  EXPECT_EQ(smooth[0][3], (Vector2{15, -7.5f}));
  const auto quadratic = contours_of("M0 0 Q5 10 10 0 T20 0", 2);
  ASSERT_EQ(quadratic.size(), 1u);
  EXPECT_EQ(quadratic[0][3], (Vector2{15, -5}));
  // Without a cubic before it, S takes the current point as first control.
  EXPECT_EQ(contours_of("M0 0 L0 10 S10 10 10 0", 2)[0][2], contours_of("M0 0 L0 10 C0 10 10 10 10 0", 2)[0][2]);
}

TEST(ParsePathData, ArcsFollowTheEndpointParameterisation) {
  // A half turn with segments 16 adds 2 * 8 points; the last is the end.
  const auto half = contours_of("M0 0 A 5 5 0 1 1 10 0", 16);
  ASSERT_EQ(half.size(), 1u);
  ASSERT_EQ(half[0].size(), 17u);
  EXPECT_NEAR(half[0].back().x, 10, 1e-5);
  EXPECT_NEAR(half[0].back().y, 0, 1e-5);
  EXPECT_NEAR(half[0][8].x, 5, 1e-5);
  EXPECT_NEAR(std::fabs(half[0][8].y), 5, 1e-5);

  // Radii too small for the end points are scaled up: the same half circle.
  const auto scaled = contours_of("M0 0 A 1 1 0 0 1 10 0", 16);
  ASSERT_EQ(scaled.size(), 1u);
  ASSERT_EQ(scaled[0].size(), 17u);
  EXPECT_NEAR(std::fabs(scaled[0][8].y), 5, 1e-4);

  // The sweep flag picks the side: opposite signs of y.
  const auto other = contours_of("M0 0 A 5 5 0 1 0 10 0", 16);
  EXPECT_LT(half[0][8].y * other[0][8].y, 0);
  // A tiny arc still gets 2 points.
  EXPECT_EQ(contours_of("M0 -1 L0 0 A100 100 0 0 1 0.1 0", 4)[0].size(), 4u);
}

std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

TEST(ParsePathData, ArcCentresStayExactForShortChordsAndSmallUnits) {
  // A quarter circle of radius r turned by `turn` from p0: every point lies
  // on the circle about the centre the flags choose, at any scale.
  struct Case {
    double r, turn_degrees;
  };
  for (const Case c : {Case{1e-3, 0}, Case{1e-3, 37}, Case{1, 0}, Case{1, 37}, Case{1e3, 0}, Case{1e3, 121}}) {
    const double t = c.turn_degrees * std::numbers::pi / 180;
    const double ca = std::cos(t), sa = std::sin(t);
    const double x0 = 3 * c.r, y0 = -2 * c.r;
    const double x1 = x0 + (c.r * ca - c.r * sa), y1 = y0 + (c.r * sa + c.r * ca);
    const double cx = x0 - c.r * sa, cy = y0 + c.r * ca;  // (0, r) turned
    const std::string d = "M" + number_text(x0) + " " + number_text(y0) + " A" + number_text(c.r) + " " +
                          number_text(c.r) + " 0 0 1 " + number_text(x1) + " " + number_text(y1) + " L" +
                          number_text(cx) + " " + number_text(cy) + " Z";
    const auto contours = contours_of(d, 16);
    ASSERT_EQ(contours.size(), 1u) << d;
    ASSERT_GE(contours[0].size(), 5u) << d;
    for (std::size_t i = 0; i + 1 < contours[0].size(); ++i) {
      const Vector2 p = contours[0][i];
      EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), c.r, 1e-5 * c.r) << d << " point " << i;
    }
  }
  // A 12 x 12 square whose left side holds an arc with a chord of 6.4e-4
  // beside radii of 0.63, as drawing programs write at a node join: the
  // arc bulges by chord^2 / 8r, under a millionth; the side stays straight.
  for (const double scale : {1e-3, 1.0, 1e3}) {
    const auto n = [&](double v) { return number_text(v * scale); };
    const std::string d = "M" + n(0) + " " + n(0) + " L" + n(12) + " " + n(0) + " L" + n(12) + " " + n(12) + " L" +
                          n(0) + " " + n(12) + " L" + n(0) + " " + n(6.0006353) + " A" + n(0.625) + " " + n(0.63) +
                          " 0 0 0 " + n(0) + " " + n(6) + " Z";
    const auto contours = contours_of(d, 16);
    ASSERT_EQ(contours.size(), 1u) << d;
    for (const Vector2 p : contours[0]) {
      if (p.x < 6 * scale) {
        EXPECT_LE(std::fabs(p.x), 1e-6 * scale) << d;
      }
    }
  }
}

TEST(ParsePathData, ArcFlagsAreOneCharacterEach) {
  // Each compact form reads exactly as the spelled-out one beside it.
  const std::pair<const char*, const char*> cases[] = {
      {"M8 1a7 7 0 100 14A7 7 0 008 1z", "M8 1a7 7 0 1 0 0 14A7 7 0 0 0 8 1z"},         // flags then x
      {"M1 8a7 7 0 1114 0a7 7 0 11-14 0z", "M1 8a7 7 0 1 1 14 0a7 7 0 1 1 -14 0z"},     // a signed x after them
      {"M0 0a5,5,0,1,1,10,0z", "M0 0a5 5 0 1 1 10 0z"},                                 // commas
      {"M0 0a5 5 0 0,110 0z", "M0 0a5 5 0 0 1 10 0z"},                                  // a comma between them
      {"M0 0a5 5 0 1 1.5 0 L0 5z", "M0 0a5 5 0 1 1 .5 0 L0 5z"},                        // a fraction after them
      {"M0 0a5 5 30 01+10-0z", "M0 0a5 5 30 0 1 10 0z"},                                // signs on the end point
      {"M0 0a5 5 0 1 1 10 0 5 5 0 0110 10z", "M0 0a5 5 0 1 1 10 0 a5 5 0 0 1 10 10z"},  // a repeated arc
  };
  for (const auto& [compact, spaced] : cases) {
    EXPECT_EQ(contours_of(compact, 8), contours_of(spaced, 8)) << compact;
    EXPECT_FALSE(contours_of(compact, 8).empty()) << compact;
  }
  // A flag is 0 or 1 and nothing else: the arc is not drawn.
  for (const char* d : {"M0 0 L10 0 L0 10 A5 5 0 2 0 0 20z", "M0 0 L10 0 L0 10 A5 5 0 +1 0 0 20z",
                        "M0 0 L10 0 L0 10 A5 5 0 1 .5 0 20z"}) {
    EXPECT_EQ(contours_of(d), (std::vector<SvgPath>{{{0, 0}, {10, 0}, {0, 10}}})) << d;
  }
}

// A contour of `curves` cubic segments of `segments` points each.
std::string curve_contour(int curves, float y) {
  std::string d = "M0 " + std::to_string(y);
  for (int i = 0; i < curves; ++i) d += " c1 1 2 1 3 0";
  return d + " z";
}

TEST(ParsePathData, SizeLimits) {
  // 341 curves of 48 points: 16,369 points with the start; 342 are too many.
  EXPECT_TRUE(parse_path_data(curve_contour(341, 0), 48));
  EXPECT_FALSE(parse_path_data(curve_contour(342, 0), 48));
  EXPECT_FALSE(parse_path_data(curve_contour(342, 0).substr(0, curve_contour(342, 0).size() - 2), 48));  // unclosed
  // 200,000 points in all.
  std::string twelve;
  for (int k = 0; k < 12; ++k) twelve += curve_contour(341, static_cast<float>(k) * 10);
  EXPECT_TRUE(parse_path_data(twelve, 48));
  EXPECT_FALSE(parse_path_data(twelve + curve_contour(341, 500), 48));
}

TEST(SampleEllipsePoints, StartsOnTheXAxisAndTurnsCounterClockwise) {
  const auto points = sample_ellipse_points(1, 2, 3, 4, 16);
  ASSERT_EQ(points.size(), 16u);
  EXPECT_EQ(points[0], (Vector2{4, 2}));
  EXPECT_NEAR(points[4].x, 1, 1e-6);
  EXPECT_NEAR(points[4].y, 6, 1e-6);
}

TEST(ParseTransformList, ComposesInWrittenOrder) {
  struct Case {
    const char* text;
    Vector2 in, out;
  };
  const Case cases[] = {
      {"rotate(90 10 10)", {20, 10}, {10, 20}},
      {"rotate(90 10)", {1, 0}, {0, 1}},  // a centre needs both coordinates
      {"translate(10) scale(2)", {1, 1}, {12, 2}},
      {"translate(10), scale(2)", {1, 1}, {12, 2}},
      {"skewX(45)", {0, 1}, {1, 1}},
      {"SKEWY(45)", {1, 0}, {1, 1}},
      {"matrix(1 0 0 1 5)", {1, 1}, {1, 1}},  // five numbers: identity
      {"matrix(2,0,0,3,4,5)", {1, 1}, {6, 8}},
      {"rotate(90deg)", {1, 0}, {0, 1}},
      {"scale(2) translate(5", {1, 1}, {2, 2}},  // unterminated: ignored
      {"wobble(3) translate(1 2)", {0, 0}, {1, 2}},
      {"translate()", {3, 4}, {3, 4}},
      {"\xC2\xA0scale(3)", {1, 1}, {3, 3}},  // Unicode white space around the name
  };
  for (const Case& c : cases) {
    const Vector2 got = apply_svg_transform(parse_transform_list(c.text), c.in);
    EXPECT_NEAR(got.x, c.out.x, 1e-5) << c.text;
    EXPECT_NEAR(got.y, c.out.y, 1e-5) << c.text;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
