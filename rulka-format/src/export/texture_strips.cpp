// The bake as the writers embed it: the PNG strips of every image painted
// and encoded on the machine's cores, beside the writer's own work.
#include <algorithm>
#include <atomic>
#include <functional>
#include <span>
#include <vector>

#include "export/png_stream.hpp"
#include "export/texture_layout.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/work_progress.hpp"

namespace rulka::format {
namespace {

using detail::BakePlan;
using detail::MaterialResolver;
using detail::RowWindows;
using detail::TexelWindow;

// One bake's strips: the plan and the images' encoders.
struct StripBake {
  // Members initialise in declaration order, and these initialisers lean on it: all feeds
  // emission, both decide the encoders' heights, and base_color must exist before emissive asks it
  // for its strip count. An image that is not wanted gets an encoder of height 0.
  StripBake(const ProjectModel& model, const BakePlan& planned, const MaterialResolver& materials,
            detail::BakedImages images, std::size_t band_rows)
      : plan(planned),
        resolver(materials),
        all(images == detail::BakedImages::all),
        // No material that emits: the emission image stays blank and is left out.
        emission(all &&
                 (materials.fallback.emission_strength > 0 ||
                  std::ranges::any_of(model.materials, [](const Material& m) { return m.emission_strength > 0; }))),
        band(band_rows),
        base_color(static_cast<std::uint32_t>(plan.width), static_cast<std::uint32_t>(plan.height)),
        metallic_roughness(static_cast<std::uint32_t>(plan.width), all ? static_cast<std::uint32_t>(plan.height) : 0),
        emission_png(static_cast<std::uint32_t>(plan.width), emission ? static_cast<std::uint32_t>(plan.height) : 0),
        emissive(base_color.strip_count(), 0) {}

  // Paints strip p of every image, and the row above it, then encodes it.
  void bake(std::size_t p) {
    // The buffers start at top, the row above the strip's own first row, because a PNG row filter
    // may predict from the row before it. That row is painted again here rather than read from the
    // neighbouring strip, so no strip waits for another.
    const RowWindows& windows = plan.windows;
    const std::size_t top = windows.top(p), first = windows.first(p), end = windows.end(p);
    const std::size_t row_bytes = base_color.row_bytes();
    const std::size_t bytes = (end - top) * row_bytes;
    // Blank: white, 255s, and emission texels of 0, 0, 0, 255.
    std::vector<std::uint8_t> base(bytes, 255), metal(all ? bytes : 0, 255), glow;
    if (emission) {
      glow.resize(bytes);
      for (std::size_t i = 0; i < bytes; ++i) glow[i] = i % 4 == 3 ? 255 : 0;
    }
    // A band of 0 paints the strip in one pass. Otherwise the last band is cut short: 65 rows with
    // a band of 32 go as 32, 32 and 1.
    const std::size_t rows = band == 0 ? end - top : band;
    bool emits = false;
    for (std::size_t at = top; at < end; at += rows) {
      const std::size_t offset = (at - top) * row_bytes;
      TexelWindow window{plan.width,
                         at,
                         std::min(rows, end - at),
                         base.data() + offset,
                         all ? metal.data() + offset : nullptr,
                         emission ? glow.data() + offset : nullptr,
                         false};
      // Strip p's face list serves each of its bands, since painting clips a face to the rows of
      // the window it is given. The window is new for each band, so its emission flag has to be
      // gathered below.
      paint_rows(plan, resolver, window, p);
      emits = emits || window.has_emission;
    }
    // One whole byte per strip: jobs on different threads write different elements without a lock,
    // which the packed bits of a vector<bool> would not allow.
    emissive[p] = emits ? 1 : 0;
    // Texels are written straight (not premultiplied): encoded as they are.
    const std::size_t skip = (first - top) * row_bytes;
    // The row above goes in as a pointer to the buffer's start, and skip takes it off the rows to
    // encode. Strip 0 has no row above and passes null.
    const auto encode = [&](detail::PngStrips& png, const std::vector<std::uint8_t>& image) {
      png.encode(p, std::span(image).subspan(skip), p == 0 ? nullptr : image.data());
    };
    encode(base_color, base);
    if (all) encode(metallic_roughness, metal);
    if (emission) encode(emission_png, glow);
  }

  // Both are references, so the plan and the resolver must outlive the jobs.
  const BakePlan& plan;
  const MaterialResolver& resolver;
  bool all;
  bool emission;
  std::size_t band;
  detail::PngStrips base_color, metallic_roughness, emission_png;
  std::vector<std::uint8_t> emissive;  // per strip: has_emission
};

}  // namespace

std::expected<detail::BakedPngs, ExportError> detail::bake_paint_pngs(const ProjectModel& model,
                                                                      const StoredExportScene& scene,
                                                                      BakedImages images, std::size_t band_rows,
                                                                      const SideWork& side) {
  const MaterialResolver resolver(model);
  auto plan = plan_bake(scene, resolver);
  if (!plan) return std::unexpected(plan.error());
  StripBake strips(model, *plan, resolver, images, band_rows);
  // Called once, before any job runs, with coordinates that stay in the plan until the jobs have
  // ended. Without side work, or when it returns an empty function, the strips alone are counted.
  const std::function<void(std::size_t)> side_job = side ? side(plan->face_coordinates) : nullptr;
  const std::size_t side_jobs = side_job ? side.jobs : 0;
  const std::size_t count = strips.base_color.strip_count();
  std::atomic<std::size_t> done{0};
  // The writer's own jobs first, so that they start at once beside the strips.
  run_indexed(side_jobs + count, helpers_for_pieces(side_jobs + count), [&](std::size_t j) {
    check_cancelled();
    if (j < side_jobs) {
      side_job(j);
    } else {
      strips.bake(j - side_jobs);
    }
    // The increment is atomic and its result is used at once, so no two jobs report the same
    // count: with 2 side jobs and 6 strips the values run from 0.125 to 1.
    report_progress(static_cast<float>(++done) / static_cast<float>(side_jobs + count));
  });

  // Painting sets the flag even where a window has no emission image, so this also holds when the
  // base colour alone was asked for.
  const bool has_emission = std::ranges::any_of(strips.emissive, [](std::uint8_t e) { return e != 0; });
  const BakeLayout layout = std::holds_alternative<detail::UvTilePlan>(plan->layout) ? BakeLayout::uv_tiles
                            : std::holds_alternative<detail::CellPlan>(plan->layout) ? BakeLayout::cells
                                                                                     : BakeLayout::swatches;
  // Moves the coordinates out of the plan, so this must come after the jobs, which may still read
  // them.
  BakedPngs baked{
      std::move(plan->face_coordinates), plan->width, plan->height, has_emission, plan->detail, layout, {}, {}, {}};
  auto base_color_file = strips.base_color.finish();
  if (!base_color_file) return std::unexpected(base_color_file.error());
  baked.base_color = std::move(*base_color_file);
  if (strips.all) {
    auto metallic_roughness_file = strips.metallic_roughness.finish();
    if (!metallic_roughness_file) return std::unexpected(metallic_roughness_file.error());
    baked.metallic_roughness = std::move(*metallic_roughness_file);
    // A model can hold an emissive material that no texel uses. Its blank strips were encoded, but
    // the image is then left out.
    if (has_emission) {
      auto emission_file = strips.emission_png.finish();
      if (!emission_file) return std::unexpected(emission_file.error());
      baked.emission = std::move(*emission_file);
    }
  }
  return baked;
}

}  // namespace rulka::format
