// The real program under Xvfb, driven as a person drives it (xdotool), with
// the real zenity dialog, looked at through a screenshot. Skipped only when
// Xvfb is not installed. What it makes is checked by other means than its
// own: the exports are parsed here, and admesh, when installed, checks the
// STL once more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rulka/base/atomic_write.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"

#include "support/png_decoder.hpp"

extern char** environ;

namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Triangles by their corners' positions, as the export files hold them.
using Point = std::array<float, 3>;
using Triangle = std::array<Point, 3>;

// What tells a closed surface, wound the same way all over, from a broken
// one. Corners are the same point when their coordinates are equal.
struct Surface {
  std::size_t faces = 0;
  std::size_t points = 0;
  std::size_t edges = 0;
  std::size_t edges_not_shared_by_two = 0;  // open or overfull edges
  std::size_t edges_run_twice = 0;          // a neighbour wound the other way
  double volume = 0.0;                      // positive when the faces face outwards
  long euler() const { return static_cast<long>(points) - static_cast<long>(edges) + static_cast<long>(faces); }
};

// Counts over corner indices: each face as its corners in winding order.
// The volume fans each face from its first corner, right for flat faces.
Surface surface_of(const std::vector<std::vector<std::size_t>>& faces, const std::vector<Point>& points) {
  Surface surface;
  surface.faces = faces.size();
  surface.points = points.size();
  std::map<std::pair<std::size_t, std::size_t>, int> directed;
  for (const std::vector<std::size_t>& f : faces) {
    for (std::size_t i = 0; i < f.size(); ++i) ++directed[{f[i], f[(i + 1) % f.size()]}];
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
      const Point& a = points[f[0]];
      const Point& b = points[f[i]];
      const Point& c = points[f[i + 1]];
      surface.volume += (double{a[0]} * (double{b[1]} * c[2] - double{b[2]} * c[1]) -
                         double{a[1]} * (double{b[0]} * c[2] - double{b[2]} * c[0]) +
                         double{a[2]} * (double{b[0]} * c[1] - double{b[1]} * c[0])) /
                        6.0;
    }
  }
  for (const auto& [edge, count] : directed) {
    if (count > 1) surface.edges_run_twice += 1;
    const auto reverse = directed.find({edge.second, edge.first});
    const int back = reverse != directed.end() ? reverse->second : 0;
    if (edge.first < edge.second || back == 0) {
      surface.edges += 1;
      if (count + back != 2) surface.edges_not_shared_by_two += 1;
    }
  }
  return surface;
}

Surface surface_of(const std::vector<Triangle>& triangles) {
  std::map<Point, std::size_t> index;
  std::vector<Point> points;
  std::vector<std::vector<std::size_t>> faces;
  for (const Triangle& t : triangles) {
    std::vector<std::size_t>& face = faces.emplace_back();
    for (const Point& corner : t) {
      const auto [at, added] = index.try_emplace(corner, points.size());
      if (added) points.push_back(corner);
      face.push_back(at->second);
    }
  }
  return surface_of(faces, points);
}

// The stored cage of one object: its faces by vertex id, wound as stored
// (counter-clockwise from outside).
Surface surface_of(const rulka::Mesh& mesh) {
  std::map<std::array<std::uint8_t, 16>, std::size_t> index;
  std::vector<Point> points;
  for (const rulka::Vertex& v : mesh.vertices) {
    index.emplace(v.id.bytes, points.size());
    points.push_back({v.position.x, v.position.y, v.position.z});
  }
  std::vector<std::vector<std::size_t>> faces;
  for (const rulka::Face& face : mesh.faces) {
    std::vector<std::size_t>& ids = faces.emplace_back();
    for (const rulka::Uuid& id : face.vertex_ids) {
      const auto at = index.find(id.bytes);
      if (at == index.end()) {
        // A corner without a vertex: a point of its own, so the edge shows open.
        ids.push_back(points.size());
        points.push_back({NAN, NAN, NAN});
      } else {
        ids.push_back(at->second);
      }
    }
  }
  return surface_of(faces, points);
}

// The triangles of an ASCII STL file; false when the text is not one.
bool read_stl(const std::string& text, std::vector<Triangle>& triangles) {
  std::istringstream in(text);
  std::string word;
  std::vector<Point> corners;
  while (in >> word) {
    if (word != "vertex") continue;
    Point p{};
    if (!(in >> p[0] >> p[1] >> p[2])) return false;
    corners.push_back(p);
  }
  if (corners.empty() || corners.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < corners.size(); i += 3) triangles.push_back({corners[i], corners[i + 1], corners[i + 2]});
  return true;
}

std::uint32_t little_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The triangles of every primitive of every mesh of a GLB file, read by the
// glTF 2.0 container rules; an empty result with `error` set when the file
// breaks them.
std::vector<Triangle> read_glb(const std::string& bytes, std::string& error) {
  std::vector<Triangle> triangles;
  if (bytes.size() < 28 || bytes.compare(0, 4, "glTF") != 0 || little_u32(bytes, 4) != 2 ||
      little_u32(bytes, 8) != bytes.size()) {
    error = "no GLB 2 header giving the file's length";
    return {};
  }
  const std::uint32_t json_length = little_u32(bytes, 12);
  if (little_u32(bytes, 16) != 0x4E4F534Au || 20 + std::size_t{json_length} + 8 > bytes.size()) {
    error = "no JSON chunk";
    return {};
  }
  const std::size_t bin_at = 20 + std::size_t{json_length};
  const std::uint32_t bin_length = little_u32(bytes, bin_at);
  if (little_u32(bytes, bin_at + 4) != 0x004E4942u || bin_at + 8 + bin_length != bytes.size()) {
    error = "no BIN chunk ending the file";
    return {};
  }
  const nlohmann::json gltf = nlohmann::json::parse(bytes.substr(20, json_length), nullptr, false);
  if (gltf.is_discarded()) {
    error = "the JSON chunk does not parse";
    return {};
  }
  const std::string bin = bytes.substr(bin_at + 8, bin_length);
  // Accessor `index` as numbers: floats for VEC3, unsigned ints for SCALAR.
  const auto read_accessor = [&](std::size_t index, std::vector<double>& out) {
    const nlohmann::json& accessor = gltf.at("accessors").at(index);
    const nlohmann::json& view = gltf.at("bufferViews").at(accessor.at("bufferView").get<std::size_t>());
    const std::size_t start = view.value("byteOffset", std::size_t{0}) + accessor.value("byteOffset", std::size_t{0});
    const std::size_t width = accessor.at("type") == "VEC3" ? 3 : 1;
    const int type = accessor.at("componentType").get<int>();
    const std::size_t size = type == 5123 ? 2 : 4;
    const std::size_t count = accessor.at("count").get<std::size_t>() * width;
    if (start + count * size > bin.size()) throw std::out_of_range("accessor beyond the BIN chunk");
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = start + i * size;
      if (type == 5126) {
        float f = 0;
        std::memcpy(&f, bin.data() + at, 4);
        out.push_back(f);
      } else if (type == 5125) {
        out.push_back(little_u32(bin, at));
      } else {
        out.push_back(static_cast<std::uint8_t>(bin[at]) | static_cast<std::uint8_t>(bin[at + 1]) << 8);
      }
    }
  };
  try {
    for (const nlohmann::json& mesh : gltf.value("meshes", nlohmann::json::array())) {
      for (const nlohmann::json& primitive : mesh.at("primitives")) {
        std::vector<double> positions;
        std::vector<double> indices;
        read_accessor(primitive.at("attributes").at("POSITION").get<std::size_t>(), positions);
        read_accessor(primitive.at("indices").get<std::size_t>(), indices);
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
          Triangle t{};
          for (int k = 0; k < 3; ++k) {
            const std::size_t v = static_cast<std::size_t>(indices[i + k]);
            if (3 * v + 2 >= positions.size()) throw std::out_of_range("index beyond the positions");
            t[k] = {static_cast<float>(positions[3 * v]), static_cast<float>(positions[3 * v + 1]),
                    static_cast<float>(positions[3 * v + 2])};
          }
          triangles.push_back(t);
        }
      }
    }
  } catch (const std::exception& e) {
    error = e.what();
    return {};
  }
  return triangles;
}

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  // Within `tolerance` on each channel.
  bool has_colour(int r, int g, int b, int tolerance = 0) const {
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
          std::abs(rgb[i + 2] - b) <= tolerance) {
        return true;
      }
    }
    return false;
  }
  // Which pixels of the rectangle are light (text on the dark panels).
  std::vector<bool> light_pixels(int x, int y, int w, int h) const {
    std::vector<bool> light;
    for (int row = y; row < y + h; ++row) {
      for (int col = x; col < x + w; ++col) {
        if (row < 0 || row >= height || col < 0 || col >= width) {
          light.push_back(false);
          continue;
        }
        const std::size_t at = (static_cast<std::size_t>(row) * width + col) * 3;
        light.push_back(std::max({rgb[at], rgb[at + 1], rgb[at + 2]}) > 128);
      }
    }
    return light;
  }
  std::size_t colour_count() const {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < rgb.size() && colours.size() < 64; i += 3) {
      colours.insert(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    }
    return colours.size();
  }
};

Screenshot load_screenshot(const fs::path& path) {
  Screenshot shot;
  int channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &shot.width, &shot.height, &channels, 3);
  if (pixels == nullptr) return shot;
  shot.rgb.assign(pixels, pixels + static_cast<std::size_t>(shot.width) * shot.height * 3);
  stbi_image_free(pixels);
  return shot;
}

class ProgramUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("xvfb-run") || !on_path("Xvfb")) {
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it): the end-to-end run is skipped";
    }
    for (const char* tool : {"xdotool", "import", "zenity"}) {
      ASSERT_TRUE(on_path(tool)) << tool << " is missing: run scripts/install-deps";
    }
    work = fs::temp_directory_path() / ("rulka-e2e-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work);
    fs::create_directories(work / "config");
  }
  void TearDown() override {
    if (!work.empty() && !HasFailure()) fs::remove_all(work);
  }

  // Runs the scenario to its end, the program opening `project` when one is
  // given; false (with a failure) when it did not finish.
  bool run(const std::string& scenario, const fs::path& project = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" || name == "XDG_CONFIG_HOME" ||
          name == "LSAN_OPTIONS") {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + (work / "config").string());
    // llvmpipe's worker threads, ending while the leak checker stops the
    // world at exit, can crash the checker; the drawing is the same.
    env.push_back("LP_NUM_THREADS=0");
    env.push_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + RULKA_LSAN_SUPPRESSIONS);
    std::vector<std::string> args = {"xvfb-run",         "-a",          "-s",          "-screen 0 1600x1000x24",
                                     RULKA_DRIVE_SCRIPT, RULKA_PROGRAM, work.string(), scenario};
    if (!project.empty()) args.push_back(project.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xvfb-run", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      ADD_FAILURE() << "cannot start xvfb-run";
      return false;
    }
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the run did not end";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (fs::exists(work / "driver-error")) {
      ADD_FAILURE() << read_text(work / "driver-error") << "\nprogram stderr:\n" << read_text(work / "stderr");
      return false;
    }
    return true;
  }

  fs::path work;
};

TEST_F(ProgramUnderXvfb, StartsDrawsAndClosesCleanly) {
  ASSERT_TRUE(run("start-close"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  EXPECT_EQ(read_text(work / "stderr"), "");
  const Screenshot shot = load_screenshot(work / "shot.png");
  ASSERT_EQ(shot.width, 1600);
  EXPECT_GT(shot.colour_count(), 1u) << "the screenshot is blank";
  EXPECT_TRUE(shot.has_colour(27, 29, 33)) << "no panel fill on screen";
  EXPECT_TRUE(shot.has_colour(17, 19, 22)) << "no toolbar fill on screen";
  // The viewport's backdrop, sRGB (0.10, 0.13, 0.17): the scene is drawn.
  EXPECT_TRUE(shot.has_colour(25, 33, 43, 1)) << "no viewport on screen";
}

// The whole way of a person: make a cylinder, turn it, save it through the
// real dialog, quit. Waits for the interface's shortcuts and viewport.
TEST_F(ProgramUnderXvfb, ModelsSavesThroughZenityAndQuits) {
  ASSERT_TRUE(run("model-save"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  const Screenshot shot = load_screenshot(work / "shot.png");
  EXPECT_GT(shot.colour_count(), 1u) << "the screenshot is blank";
  EXPECT_TRUE(shot.has_colour(17, 19, 22)) << "no toolbar fill on screen";

  auto text = rulka::read_file(work / "out.astevarulka");
  ASSERT_TRUE(text.has_value()) << "nothing was saved";
  auto model =
      rulka::format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->objects.size(), 2u);
  const rulka::SceneObject& cylinder = model->objects[1];
  EXPECT_EQ(cylinder.name, "Cylinder");
  EXPECT_NEAR(cylinder.transform.position.x, 0.25f, 1e-5f);
  EXPECT_NEAR(cylinder.transform.position.y, 1.0f, 1e-5f);
  EXPECT_NEAR(cylinder.transform.position.z, 0.25f, 1e-5f);
  EXPECT_NEAR(std::abs(cylinder.transform.rotation.y), 1.5707963f, 1e-4f);
}

// Keys as a person types them: a name typed in one burst into the
// outliner's rename with the pointer on the viewport reaches the field and
// no shortcut; Escape cancels a second rename, which no later click
// commits; Tab over the viewport after a click in the sidebar turns the
// studio on and moves no focus into the Details fields, so the 5 typed next
// moves nothing.
TEST_F(ProgramUnderXvfb, TypingEscapeAndTabGoWhereTheyAreAimed) {
  ASSERT_TRUE(run("keys"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  auto text = rulka::read_file(work / "out.astevarulka");
  ASSERT_TRUE(text.has_value()) << "nothing was saved";
  auto model =
      rulka::format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->objects.size(), 1u) << "no key became a shortcut that makes an object";
  const rulka::SceneObject& box = model->objects[0];
  EXPECT_EQ(box.name, "abcdefghijklmnopqrstuvwxyz%ABCDEFGHIJ#KLMNOPQRSTUV");
  EXPECT_EQ(box.transform.position.x, 0.0f);
  EXPECT_TRUE(model->render_settings.is_studio_renderer_enabled);
}

// admesh's report on an STL file, or nothing when admesh is not installed
// or cannot run.
std::optional<std::string> admesh_report(const fs::path& stl, const fs::path& report) {
  if (!on_path("admesh")) return std::nullopt;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "admesh";
  std::string file = stl.string();
  char* argv[] = {program.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "admesh", &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return read_text(report);
}

// The number after "LABEL :" in admesh's report, or -1.
long admesh_count(const std::string& report, const std::string& label) {
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  const std::size_t colon = report.find(':', at);
  if (colon == std::string::npos) return -1;
  return std::strtol(report.c_str() + colon + 1, nullptr, 10);
}

// A new user's mug, the whole way through the real window: a cylinder
// inset, extruded down into a cup and bevelled at the rim, a handle bridged
// between two arms pulled out of one side column, subdivision level 2, a
// paint colour and the studio view; exported as STL and GLB, saved, and
// opened again in a second run of the program.
TEST_F(ProgramUnderXvfb, BuildsExportsSavesAndReopensAMug) {
  ASSERT_TRUE(run("mug"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  EXPECT_EQ(read_text(work / "stderr"), "");
  EXPECT_EQ(read_text(work / "title"), "mug \u2014 Asteva: Rulka\n");

  // The saved project: the cage the walk builds and the choices made.
  const std::string package = read_text(work / "mug.astevarulka");
  ASSERT_FALSE(package.empty()) << "nothing was saved";
  auto model =
      rulka::format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->objects.size(), 1u) << "the box was not deleted, or a key made an object";
  const rulka::SceneObject& mug = model->objects[0];
  EXPECT_EQ(mug.name, "Cylinder");
  EXPECT_EQ(mug.subdivision_level, 2);
  EXPECT_TRUE(model->render_settings.is_studio_renderer_enabled);
  // The counts the viewport info shows for it: V 162, E 324, Polys 162.
  EXPECT_EQ(mug.mesh.vertices.size(), 162u);
  EXPECT_EQ(mug.mesh.edges.size(), 324u);
  EXPECT_EQ(mug.mesh.faces.size(), 162u);
  const Surface cage = surface_of(mug.mesh);
  EXPECT_EQ(cage.edges, mug.mesh.edges.size()) << "the stored edges are not the faces' sides";
  EXPECT_EQ(cage.edges_not_shared_by_two, 0u) << "the cage is not closed";
  EXPECT_EQ(cage.edges_run_twice, 0u) << "faces of the cage are wound against their neighbours";
  // Closed with one hole through it: the handle is a loop.
  EXPECT_EQ(cage.euler(), 0);
  EXPECT_GT(cage.volume, 0.0) << "the cage's faces look inwards";
  // Painted whole in one colour, a blue.
  ASSERT_FALSE(mug.mesh.faces.empty());
  const std::optional<rulka::Uuid> paint = mug.mesh.faces[0].material_id;
  ASSERT_TRUE(paint.has_value()) << "the mug was not painted";
  for (const rulka::Face& face : mug.mesh.faces) EXPECT_EQ(face.material_id, paint);
  const auto material = std::find_if(model->materials.begin(), model->materials.end(),
                                     [&](const rulka::Material& m) { return m.id == *paint; });
  ASSERT_NE(material, model->materials.end());
  EXPECT_GT(material->color.b, material->color.r);
  EXPECT_GT(material->color.b, material->color.g);

  // The STL, under the name its dialog proposed: the subdivided surface,
  // closed and wound alike all over. At level 2 each face of n corners
  // becomes 4n quads, 8n triangles.
  std::size_t corners = 0;
  for (const rulka::Face& face : mug.mesh.faces) corners += face.vertex_ids.size();
  const std::string stl_text = read_text(work / "Cylinder.stl");
  EXPECT_EQ(stl_text.rfind("solid Cylinder\n", 0), 0u) << "no STL under the proposed name Cylinder.stl";
  std::vector<Triangle> stl;
  ASSERT_TRUE(read_stl(stl_text, stl));
  const Surface smooth = surface_of(stl);
  EXPECT_EQ(smooth.faces, 8 * corners);
  EXPECT_EQ(smooth.edges_not_shared_by_two, 0u) << "the STL is not closed";
  EXPECT_EQ(smooth.edges_run_twice, 0u) << "STL facets are wound against their neighbours";
  EXPECT_EQ(smooth.euler(), 0);
  EXPECT_GT(smooth.volume, 0.0) << "the STL's facets look inwards";
  if (const auto report = admesh_report(work / "Cylinder.stl", work / "admesh.txt")) {
    EXPECT_EQ(admesh_count(*report, "Backwards edges"), 0) << *report;
    EXPECT_EQ(admesh_count(*report, "Facets reversed"), 0) << *report;
    EXPECT_EQ(admesh_count(*report, "Number of parts"), 1) << *report;
    EXPECT_EQ(admesh_count(*report, "Total disconnected facets"), 0) << *report;
  }

  // The GLB holds the surface on screen, as the STL does: the subdivision
  // preview in triangles, closed and wound alike too.
  std::string glb_error;
  const std::vector<Triangle> glb = read_glb(read_text(work / "Cylinder.glb"), glb_error);
  ASSERT_TRUE(glb_error.empty()) << "Cylinder.glb: " << glb_error;
  const Surface flat = surface_of(glb);
  EXPECT_EQ(flat.faces, smooth.faces);
  EXPECT_EQ(flat.edges_not_shared_by_two, 0u) << "the GLB is not closed";
  EXPECT_EQ(flat.edges_run_twice, 0u) << "GLB triangles are wound against their neighbours";
  EXPECT_EQ(flat.euler(), 0);
  EXPECT_GT(flat.volume, 0.0);

  // A second run opens the saved file: the title names it, unchanged, and
  // the viewport info's scene row (objects, vertices, edges, polygons) reads
  // as it did when it was saved.
  const Screenshot saved = load_screenshot(work / "saved.png");
  ASSERT_TRUE(run("reopen", work / "mug.astevarulka"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  EXPECT_EQ(read_text(work / "stderr"), "");
  EXPECT_EQ(read_text(work / "title"), "mug \u2014 Asteva: Rulka\n");
  const Screenshot reopened = load_screenshot(work / "shot.png");
  // The row's counts, in the 1440 x 900 window at the middle of the screen.
  const auto row = [](const Screenshot& shot) { return shot.light_pixels(80 + 95, 50 + 153, 170, 19); };
  const std::vector<bool> before = row(saved);
  EXPECT_GT(std::count(before.begin(), before.end(), true), 100) << "no scene row on the saved window";
  EXPECT_EQ(row(reopened), before) << "the reopened project shows other counts";
}

// Undo follows gestures: a field dragged over several frames comes back
// with one Ctrl+Z (the timeline's pose, handed over every frame, once ended
// the drag's gesture, so one Ctrl+Z took back only the last frame's step).
TEST_F(ProgramUnderXvfb, OneUndoTakesBackAWholeFieldDrag) {
  ASSERT_TRUE(run("slider-undo"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  const auto box_of = [&](const char* name) -> std::optional<rulka::SceneObject> {
    const std::string package = read_text(work / name);
    auto model =
        rulka::format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
    if (!model || model->objects.size() != 1) return std::nullopt;
    return model->objects[0];
  };
  const auto dragged = box_of("dragged.astevarulka");
  const auto undone = box_of("undone.astevarulka");
  ASSERT_TRUE(dragged.has_value());
  ASSERT_TRUE(undone.has_value());
  // The drag moved X by several grid steps of a quarter.
  EXPECT_GE(dragged->transform.position.x, 1.0f);
  EXPECT_EQ(std::fmod(dragged->transform.position.x, 0.25f), 0.0f);
  EXPECT_EQ(dragged->transform.position.y, 1.0f);
  // One undo: the box where it started, not where an earlier frame left it.
  rulka::Transform start = dragged->transform;
  start.position.x = 0.0f;
  EXPECT_TRUE(undone->transform == start) << "X is " << undone->transform.position.x << " after the drag to "
                                          << dragged->transform.position.x << " and one undo";
}

// Typing into a field and leaving it with Escape puts the value back and
// leaves no undo step: after a typed value committed with Return, two Ctrl+Z
// take back the value and then the cylinder (an empty step left by Escape
// would take the second).
TEST_F(ProgramUnderXvfb, EscapeInATypedFieldLeavesNoUndoStep) {
  ASSERT_TRUE(run("escape-field"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  const auto model_of = [&](const char* name) -> std::optional<rulka::ProjectModel> {
    const std::string package = read_text(work / name);
    auto model =
        rulka::format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
    if (!model) return std::nullopt;
    return std::move(*model);
  };
  const auto escaped = model_of("escaped.astevarulka");
  const auto typed = model_of("typed.astevarulka");
  const auto undone = model_of("undone.astevarulka");
  ASSERT_TRUE(escaped.has_value());
  ASSERT_TRUE(typed.has_value());
  ASSERT_TRUE(undone.has_value());
  ASSERT_EQ(escaped->objects.size(), 2u) << "V made no cylinder";
  EXPECT_EQ(escaped->objects[1].transform.position.x, 0.25f) << "Escape did not put the value back";
  // The same field took a typed 2: the clicks and keys reached it.
  ASSERT_EQ(typed->objects.size(), 2u);
  EXPECT_EQ(typed->objects[1].transform.position.x, 2.0f);
  EXPECT_EQ(undone->objects.size(), 1u) << "the second Ctrl+Z met an empty step instead of the cylinder";
}

// With no zenity, SDL shows the load-warnings box in a process of its own.
// A termination signal while it is up ends it as its close choice, and the
// program, with nothing unsaved, closes its window within a second.
TEST_F(ProgramUnderXvfb, ATerminationSignalEndsSdlsOwnBoxAndThenTheProgram) {
  // SDL's X11 box draws with the server's core fonts (Debian xfonts-base).
  if (!fs::exists("/usr/share/fonts/X11/misc")) GTEST_SKIP() << "no X core fonts: SDL's box cannot be shown";
  // A mesh table naming nothing: the box opens with one object empty.
  rulka::format::PackageEntries entries =
      rulka::format::parse_container(rulka::format::build_package(rulka::new_document()).value()).value();
  std::string manifest(entries.at("manifest.json").begin(), entries.at("manifest.json").end());
  const std::size_t table = manifest.find("\"meshPathsByObjectID\":{") + 23;
  manifest.erase(table, manifest.find('}', table) - table);
  entries["manifest.json"] = rulka::format::Bytes(manifest.begin(), manifest.end());
  const fs::path project = work / "warned.astevarulka";
  ASSERT_TRUE(rulka::write_file_atomically(project, rulka::format::write_container(entries).value()).has_value());

  ASSERT_TRUE(run("box-signal", project));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  const int answered = std::stoi("0" + read_text(work / "answered-ms"));
  EXPECT_LT(answered, 1000) << "milliseconds from the signal until the window was gone";
  // The process itself ends after the sanitizers' checks at exit.
  const int ended = std::stoi("0" + read_text(work / "ended-ms"));
  EXPECT_LT(ended, 5000) << "milliseconds from the signal to the program's end";
  const Screenshot shot = load_screenshot(work / "shot.png");
  EXPECT_GT(shot.colour_count(), 2u) << "no box on screen";
  // The box went with the program: the screen is bare.
  EXPECT_EQ(load_screenshot(work / "after.png").colour_count(), 1u);
}

// With unsaved changes a termination signal asks the Save Changes question
// at once: a second later the program is still there, and the question is
// drawn over the middle of the window, which nothing else changed.
TEST_F(ProgramUnderXvfb, ATerminationSignalWithUnsavedChangesAsksAtOnce) {
  ASSERT_TRUE(run("unsaved-signal"));
  EXPECT_EQ(read_text(work / "asked"), "alive\n") << read_text(work / "stderr");
  const Screenshot before = load_screenshot(work / "before.png");
  const Screenshot after = load_screenshot(work / "shot.png");
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  // The window (1440 x 900) sits in the screen's top left; the question is
  // centred in it.
  const int centre_x = after.width / 2;
  const int centre_y = after.height / 2;
  std::size_t changed = 0;
  std::size_t total = 0;
  for (int y = centre_y - 30; y < centre_y + 30; ++y) {
    for (int x = centre_x - 150; x < centre_x + 150; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * after.width + x) * 3;
      ++total;
      if (std::abs(before.rgb[at] - after.rgb[at]) + std::abs(before.rgb[at + 1] - after.rgb[at + 1]) +
              std::abs(before.rgb[at + 2] - after.rgb[at + 2]) >
          24) {
        ++changed;
      }
    }
  }
  EXPECT_GT(changed, total / 3) << "no question over the middle of the window";
}

// Apply Extrude clicked twice on one face extrudes twice: Apply is not
// locked after an explicit Apply.
TEST_F(ProgramUnderXvfb, ApplyTwiceExtrudesTwice) {
  ASSERT_TRUE(run("apply-twice"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  const std::string package = read_text(work / "twice.astevarulka");
  const auto model =
      rulka::format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->objects.size(), 1u);
  EXPECT_EQ(model->objects[0].mesh.faces.size(), 14u) << "6 faces and two extrusions of 4 side faces";
}

// A right drag that begins on a gizmo handle orbits the view and leaves the
// object where it was: only the left button grabs handles.
TEST_F(ProgramUnderXvfb, RightDragFromAGizmoHandleOrbits) {
  ASSERT_TRUE(run("handle-orbit"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  const std::string package = read_text(work / "orbit.astevarulka");
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
  const auto model = rulka::format::load_package(bytes);
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->objects.size(), 1u);
  EXPECT_EQ(model->objects[0].transform.position.x, 0.0f) << "the arrow moved the box";
  const auto view = rulka::format::read_editor_state(bytes);
  ASSERT_TRUE(view.has_value());
  EXPECT_NE(view->camera.yaw, rulka::default_editor_state().camera.yaw) << "the view did not orbit";
}

}  // namespace RULKA_UNITY_ID
