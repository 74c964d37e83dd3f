#include "rulka/format/svg/document.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "rulka/base/id_source.hpp"
#include "svg/solid_checks.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using Result = std::expected<SvgImport, SvgImportFailure>;

Result read(const std::string& text, SvgImportOptions options = {16, 4, 1}) {
  return parse_svg_document(text, options);
}

// The body inside an svg root element.
std::string svg(const std::string& body) { return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"; }

const std::string kSquare = "<rect width=\"10\" height=\"10\"/>";

struct Box {
  float min_x = INFINITY, min_y = INFINITY, min_z = INFINITY, max_x = -INFINITY, max_y = -INFINITY, max_z = -INFINITY;
};
Box bounds(const Mesh& mesh) {
  Box box;
  for (const Vertex& v : mesh.vertices) {
    box.min_x = std::min(box.min_x, v.position.x);
    box.min_y = std::min(box.min_y, v.position.y);
    box.min_z = std::min(box.min_z, v.position.z);
    box.max_x = std::max(box.max_x, v.position.x);
    box.max_y = std::max(box.max_y, v.position.y);
    box.max_z = std::max(box.max_z, v.position.z);
  }
  return box;
}

std::vector<Vector3> positions(const SvgImport& import) {
  std::vector<Vector3> out;
  for (const SvgSolid& solid : import.solids) {
    for (const Vertex& v : solid.mesh.vertices) out.push_back(v.position);
  }
  return out;
}

TEST(ParseSvgDocument, Errors) {
  struct Case {
    const char* name;
    std::string text;
    SvgImportError error;
  };
  std::string deep = "<svg>";
  for (int i = 0; i < 256; ++i) deep += "<g>";
  for (int i = 0; i < 256; ++i) deep += "</g>";
  deep += "</svg>";
  const Case cases[] = {
      {"empty", "", SvgImportError::Document},
      {"not svg", "<g>" + kSquare + "</g>", SvgImportError::Document},
      {"two roots", svg(kSquare) + svg(kSquare), SvgImportError::Document},
      {"unclosed", "<svg>" + kSquare, SvgImportError::Document},
      {"malformed", "<svg><rect width=10/></svg>", SvgImportError::Document},
      {"repeated attribute", svg("<rect width=\"1\" width=\"2\" height=\"1\"/>"), SvgImportError::Document},
      {"invalid UTF-8", svg("<rect id=\"\xff\" width=\"1\" height=\"1\"/>"), SvgImportError::Document},
      {"invalid UTF-8 in style", svg("<style>\xc3(</style>" + kSquare), SvgImportError::Document},
      {"group only", svg("<g fill=\"red\"/>"), SvgImportError::Empty},
      {"text only", svg("<text>Hi</text><line x2=\"5\" y2=\"5\"/>"), SvgImportError::Empty},
      {"open elements 257", deep, SvgImportError::Depth},
      {"coordinates overflowing", svg("<path transform=\"scale(1e30)\" d=\"M0 0 L1e10 0 L0 1e10 Z\"/>"),
       SvgImportError::Dimensions},
      {"one long class value on many elements",
       svg("<style>.c{mask:" + std::string(1 << 20, 'x') + "}</style>" +
           [] {
             std::string groups;
             for (int i = 0; i < 300; ++i) groups += "<g class=\"c\"/>";
             return groups;
           }() +
           kSquare),
       SvgImportError::Size},
      {"only vanishing geometry", svg("<circle r=\"0\"/><ellipse rx=\"3\"/><polygon points=\"0 0 1 1 2 2\"/>"),
       SvgImportError::Empty},
  };
  for (const Case& c : cases) {
    const Result result = read(c.text);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().error, c.error) << c.name;
  }

  // 256 open elements, the root and the rect counting, are fine.
  std::string ok = "<svg>";
  for (int i = 0; i < 254; ++i) ok += "<g>";
  ok += kSquare;
  for (int i = 0; i < 254; ++i) ok += "</g>";
  EXPECT_TRUE(read(ok + "</svg>"));

  EXPECT_EQ(read(svg(kSquare), {16, NAN, 1}).error().error, SvgImportError::Dimensions);
  EXPECT_EQ(read(svg(kSquare), {16, 1, INFINITY}).error().error, SvgImportError::Dimensions);
  // The size is checked before anything is read.
  EXPECT_EQ(read(std::string(kMaxSvgBytes + 1, ' ')).error().error, SvgImportError::Size);
}

TEST(ParseSvgDocument, NamesAndStructure) {
  ScopedSeededIds ids(1);
  // Element names in any case; attribute names exactly as written.
  const Result capitals = read("<SVG><Rect width=\"10\" height=\"10\" Fill=\"red\"/></SVG>");
  ASSERT_TRUE(capitals);
  ASSERT_EQ(capitals->solids.size(), 1u);
  EXPECT_EQ(capitals->solids[0].color, (ColorRgba{0, 0, 0, 1}));

  // A self-closing path reads like an open and closed one.
  const std::string d = "d=\"M0 0 L10 0 L10 10 Z\"";
  const Result open = read(svg("<path " + d + "></path>"));
  const Result closed = read(svg("<path " + d + "/>"));
  ASSERT_TRUE(open && closed);
  EXPECT_EQ(positions(*open), positions(*closed));

  // Names come from ids; source indices count every shape in order.
  const Result named = read(svg("<rect id=\"a\" width=\"1\" height=\"1\"/><rect width=\"2\" height=\"1\" x=\"3\"/>"));
  ASSERT_TRUE(named);
  ASSERT_EQ(named->solids.size(), 2u);
  EXPECT_EQ(named->solids[0].name, "a");
  EXPECT_EQ(named->solids[1].name, "");
  EXPECT_EQ(named->solids[1].source_index, 1u);
  for (const SvgSolid& solid : named->solids) EXPECT_TRUE(testing::is_closed_solid(solid.mesh));
}

TEST(ParseSvgDocument, ShapeGeometry) {
  ScopedSeededIds ids(2);
  struct Case {
    const char* name;
    std::string body;
    std::uint64_t quality;
    std::size_t vertices;  // of the one solid: twice the outline's points
  };
  const Case cases[] = {
      // Radii 3 across and 10 down; arcs of count + 1 points share their ends
      // where the radius fills the side.
      {"rounded rect, quality 4", "<rect width=\"6\" height=\"100\" rx=\"10\"/>", 4, 2 * (4 * 3 - 2)},
      {"rounded rect, quality 48", "<rect width=\"6\" height=\"100\" rx=\"10\"/>", 48, 2 * (4 * 17 - 2)},
      {"rect", "<rect x=\"1\" y=\"1\" width=\"6\" height=\"4\"/>", 16, 8},
      {"circle, quality 0", "<circle r=\"5\"/>", 0, 2 * 16},
      {"circle, quality 1000", "<circle cx=\"1\" r=\"5\"/>", 1000, 2 * 192},
      {"ellipse", "<ellipse rx=\"5\" ry=\"2\"/>", 4, 2 * 16},
      {"polygon, odd number dropped", "<polygon points=\"0,0 10,0 10,10 3\"/>", 16, 6},
      {"polyline closes", "<polyline points=\"0 0 10 0 10 10 0 10\"/>", 16, 8},
  };
  for (const Case& c : cases) {
    const Result result = read(svg(c.body), {c.quality, 4, 1});
    ASSERT_TRUE(result) << c.name;
    ASSERT_EQ(result->solids.size(), 1u) << c.name;
    EXPECT_EQ(result->solids[0].mesh.vertices.size(), c.vertices) << c.name;
    EXPECT_TRUE(testing::is_closed_solid(result->solids[0].mesh)) << c.name;
  }

  // rx alone sets ry too.
  EXPECT_EQ(positions(*read(svg("<rect width=\"9\" height=\"7\" rx=\"2\"/>"))),
            positions(*read(svg("<rect width=\"9\" height=\"7\" rx=\"2\" ry=\"2\"/>"))));
  // Vanishing geometry adds no warning.
  const Result quiet =
      read(svg(kSquare + "<circle r=\"-1\"/><ellipse rx=\"1\"/><polygon points=\"0 0 1 0 2\"/><rect width=\"5\"/>"));
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->solids.size(), 1u);
  EXPECT_TRUE(quiet->warnings.empty());
}

// How small is too small is a matter of the whole drawing: a drawing in
// metres, a tiny outline alone, an icon scaled down keep every shape; what
// is still too small beside the rest goes, counted and warned of.
TEST(ParseSvgDocument, SmallnessIsJudgedAgainstTheDrawing) {
  const std::string tiny = "<path d=\"M0 0 L0.001 0 L0.001 0.0002 Z\"";  // area 1e-7
  EXPECT_TRUE(read(svg(tiny + "/>")));
  EXPECT_TRUE(read(svg(tiny + " transform=\"scale(10)\"/>")));
  struct Case {
    const char* name;
    std::string body;
    std::size_t solids, small;
  };
  const Case cases[] = {
      {"metres",
       "<rect x=\"0.002\" width=\"0.0008\" height=\"0.0008\"/><rect x=\"0.006\" width=\"0.01\" height=\"0.01\"/>", 2,
       0},
      {"scaled icon",
       "<g transform=\"scale(0.001)\"><rect width=\"16\" height=\"4\"/><circle cx=\"8\" cy=\"10\" r=\"0.5\"/></g>", 2,
       0},
      {"turned far",
       "<g transform=\"translate(5e3 5e3) rotate(33)\"><rect width=\"16e3\" height=\"4e3\"/><circle cx=\"8\" cy=\"10\" "
       "r=\"0.5\"/></g>",
       2, 0},
      {"a speck beside it", "<rect width=\"1e4\" height=\"1e4\"/><rect x=\"5\" width=\"1e-4\" height=\"1e-4\"/>", 1, 1},
      {"a speck in a shape", "<path d=\"M0 0 H1e4 V1e4 H0 Z M-5 0 h1e-4 v1e-4 h-1e-4 Z\"/>", 1, 1},
  };
  for (const Case& c : cases) {
    const Result result = read(svg(c.body));
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->solids.size(), c.solids) << c.name;
    EXPECT_EQ(result->dropped.small, c.small) << c.name;
    EXPECT_EQ(std::ranges::count(result->warnings, SvgWarning::Small), c.small != 0 ? 1 : 0) << c.name;
    EXPECT_EQ(result->dropped_shapes, 0u) << c.name;
  }
}

// Outlines that cross themselves fill what a rasteriser fills (the bow-tie
// half its 10 x 10 box, under either rule): the lobes that wind opposite
// ways, and so cancel in the signed area, are kept and resolved by the fill
// rule, as a path, a polygon and far from the origin alike.
TEST(ParseSvgDocument, SelfCrossingOutlinesFillTheirLobes) {
  ScopedSeededIds ids(9);
  const struct {
    const char* name;
    std::string body;
    std::size_t solids;
    double width, area;  // of the drawing and filled, in its units
  } cases[] = {
      {"bow-tie path, nonzero", "<path d=\"M0 0 L10 10 L10 0 L0 10 Z\"/>", 1, 10, 50},
      {"bow-tie path, even-odd", "<path fill-rule=\"evenodd\" d=\"M0 0 L10 10 L10 0 L0 10 Z\"/>", 1, 10, 50},
      {"bow-tie polygon", "<polygon points=\"0,0 10,10 10,0 0,10\"/>", 1, 10, 50},
      {"bow-tie far out", "<path d=\"M100000 100000 l10 10 v-10 l-10 10 z\"/>", 1, 10, 50},
      {"figure eight", "<path d=\"M0 0 L5 5 L10 0 L10 5 L5 0 L0 5 Z\"/>", 1, 10, 25},
      {"bow-tie beside a square",
       "<polygon points=\"0,0 10,10 10,0 0,10\"/><rect x=\"20\" width=\"10\" height=\"10\"/>", 2, 30, 150},
  };
  for (const auto& c : cases) {
    const Result result = read(svg(c.body), {16, 4, 1});
    ASSERT_TRUE(result) << c.name;
    EXPECT_TRUE(result->warnings.empty()) << c.name;
    EXPECT_EQ(result->dropped_shapes, 0u) << c.name;
    ASSERT_EQ(result->solids.size(), c.solids) << c.name;
    double area = 0;
    for (const SvgSolid& solid : result->solids) {
      EXPECT_TRUE(testing::is_closed_solid(solid.mesh)) << c.name;
      area += testing::upper_cap_area(solid.mesh);
    }
    const double scale = 4 / c.width;  // model units per drawing unit
    EXPECT_NEAR(area / (scale * scale), c.area, 1e-4 * c.area) << c.name;
  }
}

TEST(ParseSvgDocument, PlacementAndScale) {
  ScopedSeededIds ids(3);
  // 200 x 50 of artwork at width 10: 10 x 2.5, centred on x, lowest point on y = 0.
  const Result result = read(svg("<rect x=\"100\" y=\"20\" width=\"200\" height=\"50\"/>"), {16, 10, 0.5f});
  ASSERT_TRUE(result);
  const Box box = bounds(result->solids[0].mesh);
  EXPECT_FLOAT_EQ(box.min_x, -5);
  EXPECT_FLOAT_EQ(box.max_x, 5);
  EXPECT_FLOAT_EQ(box.min_y, 0);
  EXPECT_FLOAT_EQ(box.max_y, 2.5f);
  EXPECT_FLOAT_EQ(box.min_z, -0.25f);
  EXPECT_FLOAT_EQ(box.max_z, 0.25f);

  // Width and depth of 0 or less become 0.001.
  const Result small = read(svg(kSquare), {16, -3, 0});
  ASSERT_TRUE(small);
  const Box small_box = bounds(small->solids[0].mesh);
  EXPECT_FLOAT_EQ(small_box.max_x - small_box.min_x, 0.001f);
  EXPECT_FLOAT_EQ(small_box.max_z, 0.0005f);

  // The root's size, viewBox and units are not read.
  ScopedSeededIds same(4);
  const auto a = read("<svg width=\"5cm\" height=\"3in\" viewBox=\"0 0 1 1\">" + kSquare + "</svg>");
  const auto b = read(svg("<rect width=\"10mm\" height=\"10\"/>"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(positions(*a), positions(*b));
}

// A drawing far narrower than its distance from the origin still spans
// exactly the requested width: its centre is not rounded to a float before
// the scale magnifies it. The fuzz seed is an arc cut short into a sliver
// 0.014 wide at x = 8, 100 times longer than wide.
TEST(ParseSvgDocument, NarrowDrawingsFarOutSpanTheRequestedWidth) {
  std::ifstream file(
      std::string(std::getenv("RULKA_TEST_DATA")) + "/../../fuzz/corpus/svg_document/narrow_far_from_origin",
      std::ios::binary);
  ASSERT_TRUE(file);
  std::stringstream seed;
  seed << file.rdbuf();
  const std::pair<const char*, std::string> cases[] = {
      {"fuzz seed", seed.str()},
      {"thin rect at x = 1000", svg("<rect x=\"1000.0001\" y=\"0\" width=\"0.0007\" height=\"3\"/>")},
  };
  for (const auto& [name, text] : cases) {
    for (const float width : {0.1f, 4.0f, 100.0f}) {
      const Result result = read(text, {21, width, 1});
      ASSERT_TRUE(result) << name;
      const Box box = bounds(result->solids[0].mesh);
      EXPECT_NEAR(box.min_x, -width / 2, width * 1e-6f) << name << " at " << width;
      EXPECT_NEAR(box.max_x, width / 2, width * 1e-6f) << name << " at " << width;
    }
  }
}

TEST(ParseSvgDocument, SameFacesAtEveryWidthAndDepth) {
  // Short curve segments (about 0.0005 long at width 0.1), holes and a thin
  // sliver: every width and depth the dialog allows gives the same faces.
  std::string body = "<path fill-rule=\"evenodd\" d=\"M0 0 H1000 V400 H0 Z";
  for (int i = 0; i < 3; ++i) {
    const int x = 60 + 310 * i;
    body += " M" + std::to_string(x) + " 200 a40 40 0 1 0 80 0 a40 40 0 1 0 -80 0 Z";
  }
  body += "\"/><path d=\"M0 420 L1000 420 L1000 421 Z\"/>";
  std::optional<std::size_t> faces;
  for (const float width : {0.1f, 4.0f, 100.0f}) {
    for (const float depth : {0.01f, 10.0f}) {
      const Result result = read(svg(body), {24, width, depth});
      ASSERT_TRUE(result) << width << " " << depth;
      ASSERT_EQ(result->solids.size(), 2u) << width << " " << depth;
      EXPECT_TRUE(result->warnings.empty());
      std::size_t count = 0;
      for (const SvgSolid& solid : result->solids) {
        EXPECT_TRUE(testing::is_closed_solid(solid.mesh)) << width << " " << depth;
        count += solid.mesh.faces.size();
      }
      if (!faces) faces = count;
      EXPECT_EQ(count, *faces) << width << " " << depth;
    }
  }
}

TEST(ParseSvgDocument, WarningsAndSkippedElements) {
  struct Case {
    const char* name;
    std::string body;
    std::size_t solids;
    std::vector<SvgWarning> warnings;
  };
  const std::string red = "<rect width=\"4\" height=\"4\" fill=\"red\"/>";
  const Case cases[] = {
      {"use in defs", "<defs><use href=\"#a\"/><rect width=\"9\" height=\"9\"/></defs>" + red, 1, {}},
      {"use outside", "<use href=\"#a\"/><image/><foreignObject/>" + red, 1, {SvgWarning::Linked}},
      {"text and its children", "<text><tspan>a</tspan><textPath/></text>" + red, 1, {SvgWarning::Text}},
      {"clip path none still clips", "<rect clip-path=\"none\" width=\"3\" height=\"3\"/>", 1, {SvgWarning::Clipping}},
      {"stroke only",
       "<rect fill=\"none\" stroke=\"black\" width=\"3\" height=\"3\"/>" + red,
       1,
       {SvgWarning::Strokes}},
      {"no fill, no stroke", "<rect fill=\"none\" width=\"3\" height=\"3\"/>" + red, 1, {}},
      {"filled with a stroke", "<rect stroke=\"blue\" width=\"3\" height=\"3\"/>", 1, {}},
      {"unreadable colour", "<rect fill=\"orange\" width=\"3\" height=\"3\"/>" + red, 1, {SvgWarning::Color}},
      {"group colour",
       "<g fill=\"url(#none)\"><rect fill=\"red\" width=\"3\" height=\"3\"/></g>",
       1,
       {SvgWarning::Color}},
      {"hidden", "<g display=\"none\"><text/><rect fill=\"orange\" width=\"3\" height=\"3\"/></g>" + red, 1, {}},
      {"first seen order, once",
       "<text/><rect fill=\"none\" stroke=\"red\" width=\"1\" height=\"1\"/><text/><use/><text/>" + red,
       1,
       {SvgWarning::Text, SvgWarning::Strokes, SvgWarning::Linked}},
  };
  for (const Case& c : cases) {
    const Result result = read(svg(c.body));
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->solids.size(), c.solids) << c.name;
    EXPECT_EQ(result->warnings, c.warnings) << c.name;
  }
}

TEST(ParseSvgDocument, ShapesThatFailToExtrudeKeepTheirIndex) {
  // A far-away triangle makes the drawing so wide that the square shrinks
  // to nothing: it cannot be extruded.
  const std::string giant = "<path d=\"M0 0 L3e38 0 L3e38 3e38 Z\"/>";
  const Result second_fails = read(svg(giant + kSquare));
  ASSERT_TRUE(second_fails);
  ASSERT_EQ(second_fails->solids.size(), 1u);
  EXPECT_EQ(second_fails->solids[0].source_index, 0u);
  EXPECT_EQ(second_fails->warnings, std::vector<SvgWarning>{SvgWarning::Small});
  EXPECT_EQ(second_fails->dropped.small, 1u);

  const Result first_fails = read(svg(kSquare + giant));
  ASSERT_TRUE(first_fails);
  ASSERT_EQ(first_fails->solids.size(), 1u);
  EXPECT_EQ(first_fails->solids[0].source_index, 1u);
}

TEST(ParseSvgDocument, WhenEveryShapeIsDroppedTheReasonStays) {
  // A sliver 3e38 long and 1 high is 1e-38 high at the requested width,
  // below what a float can build a solid of.
  const std::string broken = "<path d=\"M0 0 L3e38 0 L3e38 1 Z\"/>";
  const Result all = read(svg("<text/>" + broken + broken));
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().error, SvgImportError::Empty);
  EXPECT_EQ(all.error().warnings, (std::vector<SvgWarning>{SvgWarning::Text, SvgWarning::Small}));
  EXPECT_EQ(all.error().dropped.small, 2u);
  // Nothing to draw at all is not a dropped shape, and the failure still
  // says why: a stroke-only file is refused with the strokes warning.
  const struct {
    const char* name;
    std::string text;
    std::vector<SvgWarning> warnings;
  } nothing_drawn[] = {
      {"text", svg("<text/>"), {SvgWarning::Text}},
      {"stroke only",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><path d=\"M2 8h12\" stroke=\"#000\" "
       "stroke-width=\"2\"/></svg>",
       {SvgWarning::Strokes}},
      {"stroked line", svg("<line x2=\"5\" y2=\"5\" stroke=\"red\"/>"), {SvgWarning::Strokes}},
      {"group only", svg("<g fill=\"red\" stroke=\"red\"/>"), {}},
  };
  for (const auto& c : nothing_drawn) {
    const Result none = read(c.text);
    ASSERT_FALSE(none) << c.name;
    EXPECT_EQ(none.error().error, SvgImportError::Empty) << c.name;
    EXPECT_EQ(none.error().warnings, c.warnings) << c.name;
    EXPECT_EQ(none.error().dropped_shapes, 0u) << c.name;
  }
}

TEST(ParseSvgDocument, Entities) {
  // Internal entities in attribute values expand, as drawing tools use them;
  // external and parameter entities are never loaded.
  const Result internal = read(
      "<!DOCTYPE svg [<!ENTITY ns \"http://www.w3.org/2000/svg\"><!ENTITY red \"#ff0000\">]>"
      "<svg xmlns=\"&ns;\"><rect width=\"3\" height=\"3\" fill=\"&red;\"/></svg>");
  ASSERT_TRUE(internal);
  EXPECT_EQ(internal->solids[0].color, (ColorRgba{1, 0, 0, 1}));

  const Result external = read(
      "<!DOCTYPE svg [<!ENTITY ext SYSTEM \"file:///etc/passwd\"><!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]>"
      "<svg>&ext;<style>&ext;.a{fill:red}</style><rect class=\"a\" width=\"3\" height=\"3\"/></svg>");
  ASSERT_TRUE(external);
  EXPECT_EQ(external->solids[0].color, (ColorRgba{1, 0, 0, 1}));
  EXPECT_EQ(read("<!DOCTYPE svg [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]><svg><rect fill=\"&ext;\"/></svg>")
                .error()
                .error,
            SvgImportError::Document);

  // A billion laughs fails at once, in an attribute or in text.
  std::string bomb = "<!DOCTYPE svg [<!ENTITY a0 \"ha\">";
  for (int i = 1; i <= 9; ++i) {
    bomb += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&a" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "]>";
  EXPECT_EQ(read(bomb + "<svg><rect id=\"&a9;\" width=\"1\" height=\"1\"/></svg>").error().error, SvgImportError::Size);
  EXPECT_TRUE(read(bomb + "<svg><style>&a9;</style>" + kSquare + "</svg>"));
}

// A self-crossing zigzag whose long sides all cross each other.
std::string zigzag_path(int corners, const std::string& attributes) {
  std::string d = "M0 0";
  for (int i = 1; i < corners; ++i) {
    d += i % 2 == 0 ? " L0 " + std::to_string(i) : " L100 " + std::to_string(corners - i);
  }
  return "<path " + attributes + " d=\"" + d + " Z\"/>";
}

TEST(ParseSvgDocument, ShapesTooComplexToFillAreRefusedByName) {
  // A few KB that would keep the clipping busy for minutes: refused by
  // name, before any fill work.
  const Result zigzag = read(svg(zigzag_path(1000, "id=\"zigzag\"")));
  ASSERT_FALSE(zigzag);
  EXPECT_EQ(zigzag.error().error, SvgImportError::Complex);
  EXPECT_EQ(zigzag.error().dropped.complex, 1u);
  EXPECT_EQ(zigzag.error().dropped.complex_shape, "zigzag");
  EXPECT_EQ(zigzag.error().warnings, std::vector<SvgWarning>{SvgWarning::Complex});

  std::string nested = "<path fill-rule=\"evenodd\" d=\"";
  for (int i = 0; i < 20000; ++i) {
    const std::string a = std::to_string(i), b = std::to_string(40000 - i);
    nested += "M" + a + " " + a + "H" + b + "V" + b + "H" + a + "Z";
  }
  const Result squares = read(svg(nested + "\"/>"));
  ASSERT_FALSE(squares);
  EXPECT_EQ(squares.error().error, SvgImportError::Complex);
  EXPECT_EQ(squares.error().dropped.complex_shape, "path 1");

  // Beside a plain shape the rest imports, the refused one named; a zigzag
  // of 200 corners, some ten thousand crossings, is filled.
  const Result beside = read(svg(kSquare + zigzag_path(1000, "") + zigzag_path(200, "")));
  ASSERT_TRUE(beside);
  EXPECT_EQ(beside->solids.size(), 2u);
  EXPECT_EQ(beside->dropped.complex, 1u);
  EXPECT_EQ(beside->dropped.complex_shape, "path 2");
  EXPECT_EQ(beside->warnings, std::vector<SvgWarning>{SvgWarning::Complex});
}

TEST(ParseSvgDocument, AttributeBytesStayNearTheFilesSize) {
  // One entity of 256 KiB used 8 times in one attribute: 2 MiB from a file
  // of a quarter of that, refused as too big; used once it is read.
  const std::string entity = "<!DOCTYPE svg [<!ENTITY big \"" + std::string(256 << 10, 'x') + "\">]>";
  std::string uses;
  for (int i = 0; i < 8; ++i) uses += "&big;";
  const Result expanded = read(entity + svg("<rect id=\"" + uses + "\" width=\"1\" height=\"1\"/>"));
  ASSERT_FALSE(expanded);
  EXPECT_EQ(expanded.error().error, SvgImportError::Size);
  EXPECT_TRUE(read(entity + svg("<rect id=\"&big;\" width=\"1\" height=\"1\"/>")));
}

// An 8 x 18 bar with two holes whose corners meet at one point: the hole
// traced through that point twice is bridged from the pass that faces the
// outline. It imports closed under both rules, as its mirror image does,
// turned and at any scale.
TEST(ParseSvgDocument, HolesMeetingAtACornerImportLikeTheirMirrorImage) {
  struct Case {
    const char* name;
    const char* d;
    double holes;  // their area
  };
  const Case cases[] = {
      {"tip on a bar", "M0 0H8V18H0Z M6 11L5 4L5 6Z M6 11L5 8L1 16Z", 11},
      {"beside a level side", "M0 0H8V18H0Z M4 14L3 7L3 14Z M4 14L1 16L2 17Z", 6},
  };
  for (const Case& c : cases) {
    for (const char* rule : {"nonzero", "evenodd"}) {
      for (const char* mirror : {"", "scale(-1 1)"}) {
        for (const auto& [degrees, scale] : {std::pair{0, 1.0}, std::pair{0, 1e-3}, std::pair{0, 1e3},
                                             std::pair{37, 1.0}, std::pair{37, 1e-3}, std::pair{37, 1e3}}) {
          const std::string transform =
              "rotate(" + std::to_string(degrees) + ") scale(" + std::to_string(scale) + ") " + mirror;
          const Result result = read(
              svg("<path fill-rule=\"" + std::string(rule) + "\" transform=\"" + transform + "\" d=\"" + c.d + "\"/>"),
              {16, 8, 1});
          const std::string label = std::string(c.name) + " " + rule + " " + transform;
          ASSERT_TRUE(result) << label;
          ASSERT_EQ(result->solids.size(), 1u) << label;
          EXPECT_TRUE(testing::is_closed_solid(result->solids[0].mesh)) << label;
          // Turned, the bar spans 8 cos + 18 sin across, scaled to 8.
          const double turn = degrees * std::numbers::pi / 180;
          const double across = 8 / (8 * std::cos(turn) + 18 * std::sin(turn));
          EXPECT_NEAR(testing::upper_cap_area(result->solids[0].mesh), (144 - c.holes) * across * across,
                      1e-4 * 144 * across * across)
              << label;
        }
      }
    }
  }
}

// A bin: a lid bar over a handle and a body whose outlines both start at
// (4, 4), inside the bar. Combined into one object, shapes of one colour are
// filled as their union: one closed solid with no two vertices on one spot
// (a pair there would make an edge of four faces once welded); a shape of
// another colour stays a solid of its own.
TEST(ParseSvgDocument, CombinedShapesOfOneColourAreFilledAsTheirUnion) {
  const std::string bin =
      "<path d=\"M1 3H15V5H1Z\"/><path d=\"M4 4V1H12V4H10V2H6V4Z\"/><path d=\"M4 4V14H12V4H14V16H2V4Z\"/>";
  const auto coincident = [](const std::vector<SvgSolid>& solids) {
    std::vector<Vector3> points;
    for (const SvgSolid& solid : solids) {
      for (const Vertex& v : solid.mesh.vertices) points.push_back(v.position);
    }
    std::ranges::sort(points, [](Vector3 a, Vector3 b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
    return std::ranges::adjacent_find(points) != points.end();
  };
  for (const auto& [degrees, scale] : {std::pair{0, 1.0}, std::pair{30, 1e-3}, std::pair{30, 1e3}}) {
    const std::string label = std::to_string(degrees) + " " + std::to_string(scale);
    const std::string group = "<g fill=\"#2e3436\" transform=\"rotate(" + std::to_string(degrees) + ") scale(" +
                              std::to_string(scale) + ")\">" + bin + "</g>";
    const Result apart = read(svg(group), {16, 16, 1, false});
    ASSERT_TRUE(apart) << label;
    EXPECT_EQ(apart->solids.size(), 3u) << label;
    EXPECT_TRUE(coincident(apart->solids)) << label;

    const Result combined = read(svg(group), {16, 16, 1, true});
    ASSERT_TRUE(combined) << label;
    ASSERT_EQ(combined->solids.size(), 1u) << label;
    const Mesh& mesh = combined->solids[0].mesh;
    EXPECT_TRUE(testing::is_closed_solid(mesh)) << label;
    EXPECT_FALSE(coincident(combined->solids)) << label;
    EXPECT_EQ(testing::component_count(mesh), 1u) << label;
    // The union fills 100 square units; the drawing spans its turned corners.
    const double turn = degrees * std::numbers::pi / 180;
    double low = INFINITY, high = -INFINITY;
    for (const auto& [x, y] :
         {std::pair{1.0, 3.0}, std::pair{15.0, 3.0}, std::pair{4.0, 1.0}, std::pair{12.0, 1.0}, std::pair{2.0, 16.0},
          std::pair{14.0, 16.0}, std::pair{1.0, 5.0}, std::pair{15.0, 5.0}}) {
      low = std::min(low, x * std::cos(turn) - y * std::sin(turn));
      high = std::max(high, x * std::cos(turn) - y * std::sin(turn));
    }
    const double across = 16 / (high - low);
    EXPECT_NEAR(testing::upper_cap_area(mesh), 100 * across * across, 1e-4 * 100 * across * across) << label;
  }
  const Result coloured = read(svg(bin + "<rect x=\"20\" width=\"3\" height=\"3\" fill=\"red\"/>"), {16, 16, 1, true});
  ASSERT_TRUE(coloured);
  ASSERT_EQ(coloured->solids.size(), 2u);
  EXPECT_EQ(coloured->solids[1].source_index, 3u);
}

TEST(ParseSvgDocument, FileFromADrawingTool) {
  ScopedSeededIds ids(5);
  std::ifstream file(std::string(std::getenv("RULKA_TEST_DATA")) + "/svg/drawing_tool_export.svg", std::ios::binary);
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  const Result result = read(text.str(), {24, 4, 0.2f});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->solids.size(), 3u);
  EXPECT_EQ(result->solids[0].name, "ring");
  EXPECT_EQ(result->solids[0].color, (ColorRgba{1, 0, 0, 1}));
  EXPECT_NEAR(result->solids[1].color.b, 0.5f, 1e-6);  // the gradient's mean
  EXPECT_EQ(result->warnings, (std::vector<SvgWarning>{SvgWarning::Text, SvgWarning::Gradient}));
  for (const SvgSolid& solid : result->solids) EXPECT_TRUE(testing::is_closed_solid(solid.mesh));
}

// Small drawings of the forms real icons use, kept as seeds of the fuzz
// target too. Each is imported at its own width (scale 1): its upper cap
// must cover its analytic area, within what flattening arcs into chords
// loses (at curve quality 48, 24 chords a quarter turn).
TEST(ParseSvgDocument, IconFixturesCoverTheirArea) {
  struct Case {
    const char* file;
    float width;  // of the drawing, in its own units
    double area;
    ColorRgba color;
  };
  const double disc = 49 * std::numbers::pi;
  const ColorRgba black{0, 0, 0, 1};
  const Case cases[] = {
      {"arc_flags_compact", 14, disc, black},                   // "a7 7 0 100 14": flags 1, 0, then x 0
      {"arc_flags_mixed", 14, disc, black},                     // separated flags, then "008 1"
      {"arc_flags_signs", 14, disc, black},                     // "1114 0" and "11-14,0"
      {"arc_flags_quarter", 10, 25 * std::numbers::pi, black},  // "01-10 10"
      {"holed_outline", 12, 87 - 6, black},                     // a bridge straight up would run along the hole's side
      {"holes_in_a_row", 30, 580 - 36 - 48, black},
      {"nested_holes", 20, 400 - 256 + 100 - 16, black},
      {"current_color_element", 4, 16, ColorRgba{0, 1, 0, 1}},
      {"current_color_parent", 4, 16, ColorRgba{0, 0, 1, 1}},
      {"current_color_absent", 4, 16, black},
  };
  // Subpaths that touch: a hole cut from the outline's corner, and two
  // squares meeting at a corner (a solid each, in one shape).
  {
    std::ifstream file(
        std::string(std::getenv("RULKA_TEST_DATA")) + "/../../fuzz/corpus/svg_document/touching_subpaths",
        std::ios::binary);
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    const Result result = read(text.str(), {48, 31, 1});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->warnings.empty());
    ASSERT_EQ(result->solids.size(), 2u);
    EXPECT_TRUE(testing::is_closed_solid(result->solids[0].mesh));
    EXPECT_NEAR(testing::upper_cap_area(result->solids[0].mesh), 196 - 20, 1e-3);
    EXPECT_TRUE(testing::is_closed_solid(result->solids[1].mesh));
    EXPECT_NEAR(testing::upper_cap_area(result->solids[1].mesh), 72, 1e-3);
  }
  const double step = std::numbers::pi / 2 / 24;
  const double flattening = 1 - std::sin(step) / step;  // the chord polygon's share of a disc left out
  const std::string folder = std::string(std::getenv("RULKA_TEST_DATA")) + "/../../fuzz/corpus/svg_document/";
  for (const Case& c : cases) {
    std::ifstream file(folder + c.file, std::ios::binary);
    ASSERT_TRUE(file) << c.file;
    std::stringstream text;
    text << file.rdbuf();
    const Result result = read(text.str(), {48, c.width, 1});
    ASSERT_TRUE(result) << c.file;
    EXPECT_TRUE(result->warnings.empty()) << c.file;
    ASSERT_EQ(result->solids.size(), 1u) << c.file;
    const Mesh& mesh = result->solids[0].mesh;
    EXPECT_TRUE(testing::is_closed_solid(mesh)) << c.file;
    EXPECT_NEAR(testing::upper_cap_area(mesh), c.area, c.area * (flattening + 1e-5)) << c.file;
    EXPECT_EQ(result->solids[0].color, c.color) << c.file;
  }
}

// Icon forms whose pieces meet only within rounding, kept as fuzz seeds:
// - an arrow turning round (a ring three quarters closed, an arrowhead on
//   its upper end, its lower end capped by two curves tangent to the
//   ring's arcs), whose outline passed a crossing that rounded onto an
//   arc's end;
// - a logo of three triangles meeting at corners, one of them reached
//   through relative coordinates that miss it by a float step.
// Each imports whole and closed, with the area rsvg-convert fills (within
// what flattening the arcs into chords leaves out).
TEST(ParseSvgDocument, PiecesMeetingWithinRoundingImportWhole) {
  ScopedSeededIds ids(10);
  const struct {
    const char* file;
    std::uint64_t quality;
    float width;                // of the drawing, so that it imports at scale 1
    double raster;              // area filled in rsvg-convert's rendering at 200 pixels a unit
    double arc_quarter_chords;  // 0 for straight sides only
  } cases[] = {
      {"tangent_cap_arrow", 12, 20, 98.444, 6},
      {"tangent_cap_arrow", 48, 20, 98.444, 24},
      {"corners_a_float_step_apart", 12, 11.9577888f - 2.953f, 38.7156, 0},
  };
  const std::string folder = std::string(std::getenv("RULKA_TEST_DATA")) + "/../../fuzz/corpus/svg_document/";
  for (const auto& c : cases) {
    std::ifstream file(folder + c.file, std::ios::binary);
    ASSERT_TRUE(file) << c.file;
    std::stringstream text;
    text << file.rdbuf();
    const Result result = read(text.str(), {c.quality, c.width, 1});
    ASSERT_TRUE(result) << c.file << " at " << c.quality;
    EXPECT_TRUE(result->warnings.empty()) << c.file << " at " << c.quality;
    ASSERT_EQ(result->solids.size(), 1u) << c.file;
    const Mesh& mesh = result->solids[0].mesh;
    EXPECT_TRUE(testing::is_closed_solid(mesh)) << c.file << " at " << c.quality;
    const double step = c.arc_quarter_chords > 0 ? std::numbers::pi / 2 / c.arc_quarter_chords : 0;
    const double flattening = step > 0 ? 1 - std::sin(step) / step : 0;
    // Beyond that, 2e-4 of the area for the rendering's edge pixels and the
    // curves of the cap.
    EXPECT_NEAR(testing::upper_cap_area(mesh), c.raster, c.raster * (flattening + 2e-4))
        << c.file << " at " << c.quality;
  }
}

TEST(SvgMessages, EveryCodeHasItsFluentId) {
  EXPECT_EQ(svg_import_error_message_id(SvgImportError::Size), "svg-error-size");
  EXPECT_EQ(svg_import_error_message_id(SvgImportError::Document), "svg-error-document");
  EXPECT_EQ(svg_warning_message_id(SvgWarning::Watertight), "svg-warning-watertight");
  EXPECT_EQ(svg_warning_message_id(SvgWarning::Gradient), "svg-warning-gradient");
  EXPECT_EQ(svg_import_error_message_id(SvgImportError::Complex), "svg-error-complex");
  EXPECT_EQ(svg_import_error_message_id(SvgImportError::Depth), "svg-error-depth");
  EXPECT_EQ(svg_warning_message_id(SvgWarning::Complex), "svg-warning-complex");
  EXPECT_EQ(svg_warning_message_id(SvgWarning::Small), "svg-warning-small");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
