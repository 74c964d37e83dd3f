/*
 * Checks how SVG colour and style text ends up as the colour of an extruded solid. The lower steps
 * are called directly: reading one colour, collecting class rules from a style sheet, splitting a
 * declaration block and resolving a fill from a style state built by hand. Precedence, opacity,
 * fill rules and gradients are instead checked from outside, by parsing small whole documents and
 * looking at the first solid's colour, its vertex count or the warnings. The tests share no state,
 * so they can run in any order.
 */
#include "svg/style.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rulka/format/svg/document.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

// Here nullopt means that the text itself names no colour. That includes "none" and
// "currentColor", whose meaning depends on the shape and is settled outside this parser.
TEST(ParseSvgColor, Syntax) {
  struct Case {
    const char* text;
    std::optional<ColorRgba> want;
  };
  const ColorRgba red{1, 0, 0, 1};
  // Wanted values are written as the divisions that produce them because the comparison is exact.
  // A short form doubles each digit, so "#ABC" gives 0xAA = 170 for red, and 170 / 255 is about
  // 0.667. Channels out of range are clamped: 300 becomes 1 and -5 becomes 0.
  const Case cases[] = {
      {"#ABC", ColorRgba{0xAA / 255.0f, 0xBB / 255.0f, 0xCC / 255.0f, 1}},
      {"#abcd", ColorRgba{0xAA / 255.0f, 0xBB / 255.0f, 0xCC / 255.0f, 0xDD / 255.0f}},
      {"#ff000080", ColorRgba{1, 0, 0, 0x80 / 255.0f}},
      {"#12345", std::nullopt},
      {"#gg0000", std::nullopt},
      {"rgb(255,0,0)", red},
      {"rgb(100%, 0%, 0%)", red},
      {"RGB(255 0 0)", red},
      {"  Red ", red},
      {"rgba(255,0,0,0.5)", ColorRgba{1, 0, 0, 0.5f}},
      {"rgba(255,0,0,50%)", ColorRgba{1, 0, 0, 0.5f}},
      {"rgb(255 0 0 / 25%)", ColorRgba{1, 0, 0, 0.25f}},
      {"rgb(255,0)", std::nullopt},
      {"rgb(300,-5,0)", red},
      {"rgb(x,255,0)", ColorRgba{0, 1, 0, 1}},  // a piece that is no number reads 0
      {"rgb(255,0,0", std::nullopt},
      {"green", ColorRgba{0, 0.5f, 0, 1}},
      {"grey", ColorRgba{0.5f, 0.5f, 0.5f, 1}},
      {"transparent", ColorRgba{0, 0, 0, 0}},
      {"orange", std::nullopt},
      {"currentColor", std::nullopt},
      {"none", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_svg_color(c.text, 1), c.want) << c.text;
  // The second argument scales the alpha written in the text instead of replacing it: 128 / 255 *
  // 0.5 is about 0.251.
  EXPECT_EQ(parse_svg_color("#ff000080", 0.5f)->a, 0x80 / 255.0f * 0.5f);
}

TEST(CollectClassRules, OnlyPlainClassSelectors) {
  SvgClassRules rules;
  // Three classes are left: st0, st1 and _ok-1. An ancestor before the class is accepted (svg
  // .st1), but ids, joined classes, pseudo-classes, comma lists, child selectors and names
  // starting with a digit add no entry.
  collect_class_rules(
      "path.st0{fill:red} svg .st1 { Fill : Blue ; opacity:0.5 } #id{fill:red} .a.b{fill:red} .c:hover{fill:red} "
      ".d, .e{fill:red} .f > .g{fill:red} ._ok-1{fill:red} .9no{fill:red} .st0{stroke:red}",
      rules);
  EXPECT_EQ(rules.size(), 3u);
  // Rules keep a property as an index into kSvgReadNames, so the lookup compares names through
  // that table. A nullopt means that the class is known but lacks the property.
  const auto value = [&](const char* class_name, std::string_view property) -> std::optional<std::string> {
    for (const auto& [index, text] : rules.at(class_name)) {
      if (kSvgReadNames[index] == property) return text;
    }
    return std::nullopt;
  };
  // A later rule of the same class replaces the earlier one as a whole.
  EXPECT_EQ(value("st0", "fill"), std::nullopt);
  EXPECT_EQ(value("st0", "stroke"), "red");
  // Property names are lower-cased and both sides trimmed, but a value keeps its case, so whoever
  // reads the value must ignore case itself.
  EXPECT_EQ(value("st1", "fill"), "Blue");
  EXPECT_EQ(value("st1", "opacity"), "0.5");
  EXPECT_TRUE(rules.contains("_ok-1"));
}

TEST(ParseDeclarationBlock, LaterNamesWin) {
  // "junk" has no colon and is dropped, as is the empty piece between the two semicolons. The
  // split is at the first colon, which keeps url(a:b) whole, and FILL and fill count as one name,
  // leaving two entries.
  const SvgDeclarations d = parse_declaration_block(" FILL: red; junk ; fill : url(a:b) ;;stroke:none");
  EXPECT_EQ(d.size(), 2u);
  EXPECT_EQ(d.at("fill"), "url(a:b)");
  EXPECT_EQ(d.at("stroke"), "none");
}

// The colour of the one solid of a drawing.
std::optional<ColorRgba> color_of(const std::string& body) {
  const auto result =
      parse_svg_document("<svg>" + body + "</svg>", SvgImportOptions{.curve_quality = 4, .width = 1, .depth = 1});
  // A failed parse and a drawing without solids give the same nullopt, so callers cannot tell them
  // apart.
  if (!result || result->solids.empty()) return std::nullopt;
  return result->solids.front().color;
}

TEST(SvgStyles, Precedence) {
  const ColorRgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  const std::string rect = "width=\"2\" height=\"2\"";
  struct Case {
    const char* name;
    std::string body;
    ColorRgba want;
  };
  // The order is style attribute, then plain attribute, then class rule; in CSS a class rule would
  // beat the plain attribute. A sheet counts only for shapes after it, so the rect before its
  // style element stays black. An inherited currentColor travels as the keyword: the group's red
  // is passed over for the rect's own blue.
  const Case cases[] = {
      {"style beats attribute", "<rect " + rect + " fill=\"blue\" style=\"fill:red\"/>", red},
      {"attribute beats class", "<style>.r{fill:red}</style><rect class=\"r\" fill=\"blue\" " + rect + "/>", blue},
      {"earlier class wins", "<style>.a{fill:red}.b{fill:blue}</style><rect class=\"b a\" " + rect + "/>", blue},
      {"class rule text", "<style>.a{ Fill : Red ; }</style><rect class=\"a\" " + rect + "/>", red},
      {"inherited", "<g fill=\"red\"><g><rect " + rect + "/></g></g>", red},
      {"child overrides", "<g style=\"fill:blue\"><rect fill=\"red\" " + rect + "/></g>", red},
      {"style after the shape", "<rect class=\"a\" " + rect + "/><style>.a{fill:red}</style>", ColorRgba{0, 0, 0, 1}},
      // currentColor is the color property in force at the shape.
      {"currentColor, color here", "<rect fill=\"currentColor\" color=\"red\" " + rect + "/>", red},
      {"currentColor, color above", "<g style=\"color:blue\"><rect fill=\" CurrentColor\" " + rect + "/></g>", blue},
      {"currentColor, no color", "<rect fill=\"currentColor\" " + rect + "/>", ColorRgba{0, 0, 0, 1}},
      {"color currentColor inherits",
       "<g color=\"red\"><rect color=\"currentColor\" fill=\"currentColor\" " + rect + "/></g>", red},
      {"inherited currentColor fill", "<g fill=\"currentColor\" color=\"red\"><rect color=\"blue\" " + rect + "/></g>",
       blue},
      {"color from a class", "<style>.c{color:red}</style><rect class=\"c\" fill=\"currentColor\" " + rect + "/>", red},
  };
  for (const Case& c : cases) EXPECT_EQ(color_of(c.body), c.want) << c.name;

  // A class rule may supply geometry and a transform; a style attribute may
  // not.
  EXPECT_TRUE(color_of("<style>.box{width:2;height:2}</style><rect class=\"box\"/>"));
  // Without a usable width and height the rect draws nothing.
  EXPECT_FALSE(color_of("<rect style=\"width:2;height:2\"/>"));
}

TEST(SvgStyles, OpacityVisibilityAndFillRule) {
  // Left open so that each case can add attributes before closing the tag.
  const std::string rect = "<rect width=\"2\" height=\"2\"";
  struct Case {
    const char* name;
    std::string body;
    std::optional<float> alpha;  // none: nothing drawn
  };
  // Opacity multiplies down the tree (0.5 * 0.5 = 0.25), while fill-opacity is inherited and a
  // child's value replaces it. A negative opacity is clamped to 0 and still yields a solid, unlike
  // a hidden shape; an unreadable one counts as 1.
  const Case cases[] = {
      {"group and child opacity multiply", "<g opacity=\"0.5\">" + rect + " opacity=\"0.5\"/></g>", 0.25f},
      {"fill-opacity replaces", "<g fill-opacity=\"0.5\">" + rect + " fill-opacity=\"1\"/></g>", 1.0f},
      {"fill-opacity inherits", "<g fill-opacity=\"0.5\">" + rect + "/></g>", 0.5f},
      {"percent opacity", rect + " opacity=\"50%\"/>", 0.5f},
      {"percent fill-opacity", rect + " style=\"fill-opacity:25%\"/>", 0.25f},
      {"negative opacity", rect + " opacity=\"-1\"/>", 0.0f},
      {"opacity without a number", rect + " opacity=\"high\"/>", 1.0f},
      {"display none hides all below", "<g display=\"none\"><g visibility=\"visible\">" + rect + "/></g></g>",
       std::nullopt},
      {"visibility hidden", rect + " style=\"visibility:HIDDEN\"/>", std::nullopt},
      {"display none, any case", rect + " display=\"None\"/>", std::nullopt},
  };
  for (const Case& c : cases) {
    // The added rect has no fill and must give no solid, or the hidden cases would report its
    // colour.
    const auto color = color_of(c.body + "<rect x=\"5\" width=\"1\" height=\"1\" fill=\"none\"/>");
    if (c.alpha) {
      ASSERT_TRUE(color) << c.name;
      EXPECT_FLOAT_EQ(color->a, *c.alpha) << c.name;
    } else {
      EXPECT_FALSE(color) << c.name;
    }
  }

  // Fill rules: evenodd in any case, but not with a leading space.
  const std::string ring = " d=\"M0 0 H10 V10 H0 Z M2 2 H8 V8 H2 Z\"/>";
  // Both squares wind the same way, so only even-odd cuts the inner one out: 8 corners on two caps
  // make 16 vertices, against 4 * 2 = 8 when it stays filled. A failed parse counts as 0.
  const auto vertices = [&](const std::string& rule) {
    const auto result = parse_svg_document("<svg><path fill-rule=\"" + rule + "\"" + ring + "</svg>", {});
    return result ? result->solids[0].mesh.vertices.size() : 0;
  };
  EXPECT_EQ(vertices("EvenOdd"), 16u);
  EXPECT_EQ(vertices(" evenodd"), 8u);
  EXPECT_EQ(vertices("nonzero"), 8u);
}

TEST(SvgStyles, Gradients) {
  // One stop is coloured by attribute and the other by style, so purple appears only if both are
  // read.
  const std::string stops = "<stop stop-color=\"red\"/><stop style=\"stop-color:blue\"/>";
  const std::string rect = "<rect width=\"2\" height=\"2\" fill=\"url(#g)\"/>";
  struct Case {
    const char* name;
    std::string body;
    std::optional<ColorRgba> want;
  };
  const ColorRgba purple{0.5f, 0, 0.5f, 1};
  // A gradient becomes one flat colour, the mean of its stops: red and blue give (0.5, 0, 0.5). A
  // stop without a colour is left out of the mean instead of darkening it. For stop-opacity the
  // attribute beats the style, the reverse of fill.
  const Case cases[] = {
      {"mean of the stops", "<linearGradient id=\"g\">" + stops + "</linearGradient>" + rect, purple},
      {"through a link",
       "<radialGradient id=\"h\">" + stops + "</radialGradient><linearGradient id=\"g\" href=\"#h\"/>" + rect, purple},
      {"xlink",
       "<linearGradient id=\"h\">" + stops +
           "</linearGradient><linearGradient id=\"g\" xlink:href=\"#h\"></linearGradient>" + rect,
       purple},
      {"a cycle", "<linearGradient id=\"g\" href=\"#h\"/><linearGradient id=\"h\" href=\"#g\"/>" + rect, std::nullopt},
      {"a pattern", "<pattern id=\"g\"/>" + rect, std::nullopt},
      {"ignored stops",
       "<linearGradient id=\"g\"><stop stop-color=\"none\"/><stop stop-color=\"red\"/></linearGradient>" + rect,
       ColorRgba{1, 0, 0, 1}},
      {"stop opacity, attribute over style",
       "<linearGradient id=\"g\"><stop stop-color=\"red\" stop-opacity=\"0.5\" "
       "style=\"stop-opacity:1\"/></linearGradient>" +
           rect,
       ColorRgba{1, 0, 0, 0.5f}},
      {"stop opacity in percent",
       "<linearGradient id=\"g\"><stop stop-color=\"red\" stop-opacity=\"20%\"/></linearGradient>" + rect,
       ColorRgba{1, 0, 0, 0.2f}},
      {"opacity of the shape",
       "<linearGradient id=\"g\">" + stops + "</linearGradient><g opacity=\"0.5\">" + rect + "</g>",
       ColorRgba{0.5f, 0, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    // Parsed here and not through color_of because the warnings are checked too.
    const auto result = parse_svg_document("<svg>" + c.body + "</svg>", {});
    if (!c.want) {
      ASSERT_FALSE(result) << c.name;  // the one shape was skipped
      continue;
    }
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->solids[0].color, *c.want) << c.name;
    EXPECT_EQ(result->warnings, std::vector<SvgWarning>{SvgWarning::Gradient}) << c.name;
  }
}

TEST(SvgStyles, GradientLinksAreFollowedUpToALimit) {
  // A chain of `links` links ending at a gradient with a stop.
  const auto chain = [](int links) {
    std::string body;
    // chain(2) makes g0 and g1, which only link onwards, and g2, which holds the stop; the rect
    // always starts at g0.
    for (int i = 0; i < links; ++i) {
      body += "<linearGradient id=\"g" + std::to_string(i) + "\" href=\"#g" + std::to_string(i + 1) + "\"/>";
    }
    body += "<linearGradient id=\"g" + std::to_string(links) + "\"><stop stop-color=\"red\"/></linearGradient>";
    return body + "<rect width=\"2\" height=\"2\" fill=\"url(#g0)\"/>";
  };
  // The limit is inclusive: exactly kMaxGradientLinks links still reach the stop, and one more
  // leaves the shape without a colour, so it is skipped.
  EXPECT_EQ(color_of(chain(kMaxGradientLinks)), (ColorRgba{1, 0, 0, 1}));
  EXPECT_EQ(color_of(chain(kMaxGradientLinks + 1)), std::nullopt);
}

TEST(ResolveFillColor, NoneAndStrokes) {
  SvgGradientTable gradients;
  std::vector<SvgWarning> warnings;
  SvgStyleState state = default_style_state();
  state.fill = std::make_shared<const SvgPaint>("NONE");
  state.stroke = std::make_shared<const SvgPaint>("black");
  // NoFill is a fill turned off on purpose, in any letter case; NoColor below is a fill that could
  // not be read.
  EXPECT_EQ(resolve_fill_color(state, gradients, warnings).kind, SvgFillResult::Kind::NoFill);
  EXPECT_EQ(warnings, std::vector<SvgWarning>{SvgWarning::Strokes});
  state.fill = std::make_shared<const SvgPaint>(" none");  // not trimmed: an unreadable colour
  // Warnings gather in the caller's vector, so the earlier entry is cleared first. The stroke is
  // still black, yet only Color is expected: a shape with an unreadable fill does not report its
  // stroke as well.
  warnings.clear();
  EXPECT_EQ(resolve_fill_color(state, gradients, warnings).kind, SvgFillResult::Kind::NoColor);
  EXPECT_EQ(warnings, std::vector<SvgWarning>{SvgWarning::Color});
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
