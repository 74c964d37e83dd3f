#include "rulka/ui/commit/long_edit.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "rulka/base/cores.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/release_beside.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/command/long_command.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/history_labels.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/entry_points.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {

// The helper writes `commit` or `failure`, then `ids_after`, then sets
// `done`; the main thread reads them only after seeing `done`.
struct LongEditRun {
  std::string command;
  std::optional<CommandId> id;
  std::shared_ptr<WorkProgress> progress = std::make_shared<WorkProgress>();
  LongEditCommit commit;
  std::exception_ptr failure;
  IdSourceState ids_after;
  std::atomic<bool> done{false};
  // Committed, its scene not shown yet: where the id source stood before.
  bool committed = false;
  IdSourceState ids_before;
  std::jthread helper;

  LongEditRun() = default;
  LongEditRun(const LongEditRun&) = delete;
  LongEditRun& operator=(const LongEditRun&) = delete;
  // A document going away takes its running edit with it.
  ~LongEditRun() {
    progress->request_cancel();
    if (helper.joinable()) helper.join();
  }
};

namespace {

// The computation with the owner's binding and id source, as the helper runs it.
void compute_into(LongEditRun& run, const std::function<LongEditCommit()>& compute, const IdSourceState& ids) {
  {
    const WorkScope scope(run.progress.get());
    const ScopedIdSource source(ids);
    try {
      run.commit = compute();
    } catch (...) {
      run.failure = std::current_exception();
    }
    run.ids_after = current_id_source();
  }
  run.done.store(true, std::memory_order_release);
}

std::string with_command(const UiState& ui, const char* message_id, const std::string& command) {
  return tr_with_string(ui.localizer, message_id, "command", command);
}

// Why a long edit ended without a result, on the status line.
void report_ended(UiState& ui, const LongEditRun& run) {
  const char* id = "long-edit-failed";
  if (run.progress->cancelled()) {
    id = "long-edit-cancelled";
  } else {
    if (run.failure) {
      try {
        std::rethrow_exception(run.failure);
      } catch (const std::bad_alloc&) {
        id = "long-edit-out-of-memory";
      } catch (...) {
      }
    }
    ++ui.session.refusal_count;
  }
  ui.session.status_line = with_command(ui, id, run.command);
}

// The preamble of a one-shot command as the dispatcher runs it: available
// for the selection, then the status line and ruler readout cleared.
bool one_shot_available(const UiState& ui, CommandId id) {
  const CommandDescriptor* row = find_command(id);
  return row != nullptr && row->one_shot && is_command_available(*row, ui.document(), ui.document().selection);
}

void clear_one_shot_status(UiState& ui) {
  ui.session.status_line.reset();
  ui.session.ruler_readout_on = false;
}

bool is_long(const UiState& ui, std::uint64_t work) { return work >= ui.session.long_edit_work; }

template <class Job>
std::shared_ptr<const Job> share(Job job) {
  return std::make_shared<const Job>(std::move(job));
}

// The commits of the long commands, with what the synchronous path then
// says and keeps in step.

void finish_subtract(UiState& ui, Document& document, CsgSubtractComputed computed) {
  const auto status = commit_csg_subtract(document, std::move(computed));
  if (!status) {
    report_command_failure(ui, status.error());
    return;
  }
  std::string text = csg_subtract_status_text(ui.localizer, *status);
  ui.session.status_line = text;
  ui.session.boolean_panel_message = std::move(text);
  end_viewport_drag(ui.view);
}

void finish_subdivide(UiState& ui, Document& document, const SubdivideJob& job, MeshCommandEdit edit) {
  report_outcome(ui, commit_subdivide_selection(document, job, std::move(edit)));
}

void finish_freeze(UiState& ui, Document& document, const FreezeSubdivisionJob& job, DocumentEdit frozen) {
  if (report_outcome(ui, commit_freeze_subdivision(document, job, std::move(frozen)))) {
    end_viewport_drag(ui.view);
  }
  refresh_subdivision_readouts(ui.tools, ui.document());
}

bool start_subtract(UiState& ui) {
  if (!one_shot_available(ui, CommandId::csg_subtract) || !is_long(ui, csg_subtract_work(ui.document()))) return false;
  auto prepared = prepare_csg_subtract(ui.document());
  // A refusal is told at once by the synchronous command.
  if (!std::holds_alternative<CsgSubtractJob>(prepared)) return false;
  clear_one_shot_status(ui);
  const auto job = share(std::get<CsgSubtractJob>(std::move(prepared)));
  start_long_edit(
      ui, {tr(ui.localizer, "action-csgSubtract-title"),
           [job] { return finish_with(compute_csg_subtract(*job), finish_subtract); }, CommandId::csg_subtract});
  return true;
}

bool start_subdivide(UiState& ui) {
  if (!one_shot_available(ui, CommandId::subdivide) || !is_long(ui, subdivide_work(ui.document()))) return false;
  std::optional<SubdivideJob> prepared = prepare_subdivide_selection(ui.document());
  if (!prepared) return false;
  clear_one_shot_status(ui);
  // As the mesh-command dispatch does before its handler runs.
  close_undo_step(writable_document(ui));
  const auto job = share(std::move(*prepared));
  start_long_edit(ui, {tr(ui.localizer, "action-subdivide-title"),
                       [job] {
                         return finish_with(compute_subdivide_selection(*job),
                                            [job](UiState& state, Document& document, MeshCommandEdit edit) {
                                              finish_subdivide(state, document, *job, std::move(edit));
                                            });
                       },
                       CommandId::subdivide});
  return true;
}

bool start_freeze(UiState& ui, bool as_command) {
  if (as_command && !one_shot_available(ui, CommandId::freeze_subdivision)) return false;
  if (!is_long(ui, freeze_subdivision_work(ui.document()))) return false;
  std::optional<FreezeSubdivisionJob> prepared = prepare_freeze_subdivision(ui.document());
  if (!prepared) return false;
  if (as_command) clear_one_shot_status(ui);
  const auto job = share(std::move(*prepared));
  start_long_edit(ui, {tr(ui.localizer, "subdivision-freeze"),
                       [job] {
                         return finish_with(compute_freeze_subdivision(*job),
                                            [job](UiState& state, Document& document, DocumentEdit frozen) {
                                              finish_freeze(state, document, *job, std::move(frozen));
                                            });
                       },
                       CommandId::freeze_subdivision});
  return true;
}

// The active tool's Apply, when its row has a long form and the edit is big enough.
bool start_tool_apply(UiState& ui) {
  const ToolRow* row = find_tool_row(ui.document().active_tool);
  if (row == nullptr || row->work == nullptr || row->start_long == nullptr) return false;
  if (!is_long(ui, row->work(ui.tools, ui.document()))) return false;
  std::optional<LongApplyCompute> compute = row->start_long(ui);
  if (!compute) return false;
  const std::string title = "action-" + std::string(get_command_identifier(row->id)) + "-title";
  start_long_edit(ui, {tr(ui.localizer, title), std::move(*compute), row->id});
  return true;
}

}  // namespace

void start_long_edit(UiState& ui, LongEditJob job) {
  if (ui.session.long_edit_run) return;
  auto run = std::make_shared<LongEditRun>();
  run->command = std::move(job.command);
  run->id = job.id;
  const IdSourceState ids = current_id_source();
  const std::function<LongEditCommit()> compute = std::move(job.compute);
  try {
    run->helper = std::jthread([raw = run.get(), compute, ids] {
      // The frame comes first: the edit takes the processor time it leaves.
      run_in_background();
      compute_into(*raw, compute, ids);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the work runs here, and the next step commits it.
    compute_into(*run, compute, ids);
  }
  // A message left from before would read as this edit's.
  ui.session.status_line.reset();
  ui.session.long_edit = LongEditShown{run->command, run->progress};
  ui.session.long_edit_run = std::move(run);
}

bool start_long_request(UiState& ui, const DocumentRequest& request) {
  if (long_edit_running(ui)) return false;
  if (const auto* command = std::get_if<request::RunCommand>(&request)) {
    switch (command->id) {
      case CommandId::csg_subtract: return start_subtract(ui);
      case CommandId::subdivide: return start_subdivide(ui);
      case CommandId::freeze_subdivision: return start_freeze(ui, true);
      default: return false;
    }
  }
  if (std::holds_alternative<request::FreezeSubdivision>(request)) return start_freeze(ui, false);
  if (std::holds_alternative<request::ApplyTool>(request)) return start_tool_apply(ui);
  return false;
}

void start_svg_import(UiState& ui, const request::ImportSvgBeside& request) {
  start_long_edit(ui, {request.command,
                       [read = request.read, report = request.report]() -> LongEditCommit {
                         auto shapes = std::make_shared<const std::optional<request::ImportSvgShapes>>(read());
                         return [shapes, report](UiState& state, Document&) {
                           std::optional<std::string> refusal;
                           if (*shapes) {
                             const request::ImportSvgShapes& read_shapes = **shapes;
                             if (auto committed = commit_svg_import(state, read_shapes.shapes, read_shapes.file_stem,
                                                                    read_shapes.combine);
                                 !committed) {
                               ++state.session.refusal_count;
                               refusal = std::move(committed.error());
                             }
                           }
                           if (report) report(refusal);
                         };
                       },
                       std::nullopt});
}

namespace {

// The result's scene is shown, or the result taken back: the bar goes.
void end_scene_wait(UiState& ui) {
  ui.session.long_edit_run.reset();
  ui.session.long_edit.reset();
  ui.session.long_edit_scene.reset();
}

}  // namespace

void cancel_long_edit(UiState& ui) {
  const std::shared_ptr<LongEditRun> run = ui.session.long_edit_run;
  if (!run) return;
  if (!run->committed) {
    run->progress->request_cancel();
    return;
  }
  // Committed but not shown yet: taken back, ids and all, as if cancelled
  // before it came in.
  if (ui.session.before_change) ui.session.before_change();
  if (undo(writable_document(ui))) continue_id_source(run->ids_before);
  ui.session.status_line = with_command(ui, "long-edit-cancelled", run->command);
  end_scene_wait(ui);
}

bool finish_long_edit(UiState& ui) {
  const std::shared_ptr<LongEditRun>& running = ui.session.long_edit_run;
  if (!running) return false;
  if (running->committed) {
    if (ui.session.shown_scene != ui.session.long_edit_scene) return false;
    end_scene_wait(ui);
    return true;
  }
  if (!running->done.load(std::memory_order_acquire)) return false;
  if (running->helper.joinable()) running->helper.join();
  const std::shared_ptr<LongEditRun> run = std::exchange(ui.session.long_edit_run, nullptr);
  std::optional<LongEditShown> shown = std::exchange(ui.session.long_edit, std::nullopt);
  // Cancelled is cancelled, even when the result came in first.
  if (run->progress->cancelled() || run->failure || !run->commit) {
    report_ended(ui, *run);
    return true;
  }
  if (ui.session.before_change) ui.session.before_change();
  run->ids_before = current_id_source();
  continue_id_source(run->ids_after);
  Document& document = writable_document(ui);
  const std::uint64_t revision = document.revision;
  const HistoryMark since = history_mark(document);
  try {
    run->commit(ui, document);
    if (run->id) credit_undo_steps(document, since, *run->id);
    // What it kept of its job (the input meshes it copied) goes beside the frame.
    release_beside(std::move(run->commit));
  } catch (const std::bad_alloc&) {
    // The commit changed nothing, or made its step whole and not what follows it.
    ui.session.status_line = ui.document().revision == revision
                                 ? with_command(ui, "long-edit-out-of-memory", run->command)
                                 : tr(ui.localizer, "edit-out-of-memory-partly");
    ++ui.session.refusal_count;
    return true;
  }
  // The bar stays, and the document as it is, until the shell shows it.
  if (ui.session.scene_follows && ui.document().revision != revision) {
    run->committed = true;
    ui.session.long_edit_scene = ui.document().revision;
    ui.session.long_edit = std::move(shown);
    ui.session.long_edit_run = run;
  }
  return true;
}

void wait_for_long_edit(UiState& ui) {
  if (ui.session.long_edit_run && ui.session.long_edit_run->helper.joinable()) {
    ui.session.long_edit_run->helper.join();
  }
  finish_long_edit(ui);
  // Its scene is the shell's to show when it draws again.
  if (ui.session.long_edit_run && ui.session.long_edit_run->committed) end_scene_wait(ui);
}

}  // namespace rulka::ui
