/*
 * Holds a compile-time table of editor commands and answers lookups in it. Each row joins a
 * numeric id to its texts, icon, optional shortcut, accepted selection modes, interface slots and
 * flags. A compile-time check keeps the ids strictly rising, and the lookup functions scan the
 * rows and hand out pointers or views into the table without copying it. Nothing here runs a
 * command; callers find a descriptor, test it against the current mode and derive its text keys
 * from its id.
 */
#include "rulka/core/command/command_table.hpp"

#include <array>

namespace rulka {
namespace {

using M = SelectionMode;

// The mode sets are shared between rows, so editing one changes every command that names it; this
// one serves move, offset, flatten and the six symmetrize rows. To change a single command, point
// its row at another set. The arrays live at namespace scope because a descriptor keeps only a
// span of them, which would dangle if the array were a local.
constexpr SelectionMode kOVEF[] = {M::object, M::vertex, M::edge, M::face};
// For commands that work on whole objects, such as resize, join and the mirrors. cleanupMesh takes
// this set although it also welds, while the separate weldVertices row accepts vertex mode too.
constexpr SelectionMode kO[] = {M::object};
constexpr SelectionMode kF[] = {M::face};
// Used by relax alone, so it can change without touching another command.
constexpr SelectionMode kVF[] = {M::vertex, M::face};
// Leaves out object mode: circlify, merge, grow, shrink and the loop and connected selections need
// components to work on.
constexpr SelectionMode kVEF[] = {M::vertex, M::edge, M::face};
// Serves extrude, bridge and loopCut. bridge_edge_loops has a branch for each of these two modes
// and returns an unchanged outcome for others, so a mode added for bridge would need a branch
// there as well.
constexpr SelectionMode kEF[] = {M::edge, M::face};
constexpr SelectionMode kOF[] = {M::object, M::face};
// Used by subdivisionPreview alone. Camera mode is the one missing from it when compared with
// kOVEFPCS.
constexpr SelectionMode kOVEFPS[] = {M::object, M::vertex, M::edge, M::face, M::paint, M::scene};
constexpr SelectionMode kOS[] = {M::object, M::scene};
// Serves ruler and connect, both of which are described as working on two vertices. The set only
// limits the mode; the count of two is tested elsewhere, for connect in connect_selected_vertices.
constexpr SelectionMode kV[] = {M::vertex};
constexpr SelectionMode kE[] = {M::edge};
// Used by fill alone. smart_fill tests for the same two modes itself, so widening this set without
// changing that test would offer a command that then does nothing.
constexpr SelectionMode kVE[] = {M::vertex, M::edge};
constexpr SelectionMode kOV[] = {M::object, M::vertex};
constexpr SelectionMode kOE[] = {M::object, M::edge};
// Shared by the material and paint clearing rows, applyMaterial and array, so a change made for
// the paint commands reaches array too.
constexpr SelectionMode kOFP[] = {M::object, M::face, M::paint};
// Shared by the seven UV rows. Object mode is absent, so command_accepts_mode turns these commands
// down while whole objects are being selected.
constexpr SelectionMode kVEFP[] = {M::vertex, M::edge, M::face, M::paint};
// Serves bevel and delete. Vertex mode is absent, so command_accepts_mode returns false for delete
// while vertices are being selected.
constexpr SelectionMode kOEF[] = {M::object, M::edge, M::face};
// Used by the five create rows, which also have needs_selection false, so a new primitive can be
// added with nothing selected. It is the only set here that holds camera mode.
constexpr SelectionMode kOVEFPCS[] = {M::object, M::vertex, M::edge, M::face, M::paint, M::camera, M::scene};

// Lets a table row start with its id, although the descriptor stores the id after the modes. The
// last three arguments are all bools and the two slots share a type, so swapping neighbours still
// compiles: check their order by hand. The texts and modes are held as views, so pass string
// literals and the namespace-scope sets above, never temporaries.
constexpr CommandDescriptor row(std::uint8_t id, std::optional<std::string_view> shortcut,
                                std::optional<std::string_view> panel_title, std::string_view label,
                                std::string_view description, std::string_view icon,
                                std::span<const SelectionMode> modes, std::uint8_t toolbar_slot,
                                std::uint8_t gizmo_slot, bool one_shot, bool needs_selection, bool listed_in_actions) {
  // The values are matched by position, so this order must follow the one CommandDescriptor
  // declares. The cast from number to CommandId is not checked against the enumerators: a mistyped
  // id quietly describes a different command unless it also breaks the order that
  // table_in_id_order tests.
  return CommandDescriptor{
      shortcut,   panel_title, label,           description,      icon, modes, static_cast<CommandId>(id), toolbar_slot,
      gizmo_slot, one_shot,    needs_selection, listed_in_actions};
}

// Rows must stay in rising id order, and more rows than kCommandRowCount do not compile, so a new
// command means raising that count too. Id 33 has no row. Slots are independent of row order:
// toolbar slots 0 to 14 and gizmo slots 0 to 7 are each used once, and solidify (id 56) has
// toolbar slot 9 while arc (id 11) has slot 10. A row with a toolbar slot has one_shot false. Only
// the two face hiding rows are kept out of the actions list.
constexpr std::array<CommandDescriptor, kCommandRowCount> kCommandTable = {
    // move
    row(0, "M", "Transform", "Transform", "Move, size, or rotate the selection with one gizmo.", "move.3d", kOVEF, 0, 0,
        false, true, true),
    // offset
    row(1, std::nullopt, "Offset", "Offset", "Move selected objects or components an exact distance along X, Y, or Z.",
        "arrow.up.and.down.and.arrow.left.and.right", kOVEF, 1, kNoCommandSlot, false, true, true),
    // resize
    row(2, "S", "Scale", "Size", "Resize blocks or faces using grid-snapped handles.",
        "arrow.up.left.and.arrow.down.right", kO, 2, 1, false, true, true),
    // rotate
    row(3, "R", "Rotation", "Rotate", "Rotate selected objects around X, Y, and Z.", "rotate.3d", kO, 3, 2, false, true,
        true),
    // alignToFace
    row(4, std::nullopt, std::nullopt, "Align to Face",
        "Attach selected faces to a picked destination face using the active face.", "rectangle.on.rectangle", kF,
        kNoCommandSlot, kNoCommandSlot, false, true, true),
    // flatten
    row(5, "Shift+F", "Flatten", "Flatten", "Project selected vertices, edges, faces, or objects onto a flat plane.",
        "rectangle.compress.vertical", kOVEF, 4, kNoCommandSlot, false, true, true),
    // relax
    row(6, std::nullopt, std::nullopt, "Relax", "Evenly relax selected vertices while preserving the outer boundary.",
        "water.waves", kVF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // circlify
    row(7, std::nullopt, "Circlify", "Circlify",
        "Turn a selected loop or face-region boundary into a circle while preserving the surface.", "circle.dashed",
        kVEF, 5, kNoCommandSlot, false, true, true),
    // pushPull
    row(8, "U", std::nullopt, "Push/Pull", "Move selected faces along their normal.",
        "arrow.up.and.down.and.arrow.left.and.right", kF, 6, 3, false, true, true),
    // extrude
    row(9, "E", std::nullopt, "Extrude", "Pull new shape from selected faces or edges.", "plus.square.on.square", kEF,
        7, 4, false, true, true),
    // inset
    row(10, "I", std::nullopt, "Inset", "Create an inset region on selected faces.", "square.inset.filled", kF, 8, 5,
        false, true, true),
    // arc
    row(11, "A", std::nullopt, "Arc", "Round a selected face into a segmented arch.", "rainbow", kF, 10, 6, false, true,
        true),
    // cut
    row(12, "C", std::nullopt, "Knife", "Place and adjust knife points on the selected face.", "pencil.and.outline", kF,
        kNoCommandSlot, kNoCommandSlot, false, true, true),
    // lathe
    row(13, "L", std::nullopt, "Lathe", "Draw a profile on a vertical plane and revolve it into an object.",
        "circle.dotted", kO, kNoCommandSlot, kNoCommandSlot, false, false, true),
    // cutThrough
    row(14, "T", std::nullopt, "Cut Through", "Turn the selected cut face into a through-opening.", "rectangle.dashed",
        kF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // subdivide
    row(15, "K", std::nullopt, "Subdivide", "Split selected objects or faces into smaller editable faces.",
        "square.grid.2x2", kOF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // subdivisionPreview
    row(16, "Shift+S", std::nullopt, "Sub-D", "Choose smooth subdivision preview levels on selected objects.",
        "circle.grid.3x3.fill", kOVEFPS, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // freezeSubdivision
    row(17, std::nullopt, std::nullopt, "Freeze Sub-D", "Convert subdivision preview geometry into an editable mesh.",
        "snowflake", kOS, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // ruler
    row(18, "9", std::nullopt, "Ruler", "Measure the distance between two selected vertices.", "ruler", kV,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // splitEdge
    row(19, "J", std::nullopt, "Split Edge", "Insert midpoint vertices on selected edges.",
        "point.3.connected.trianglepath.dotted", kE, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // selectEdgeLoop
    row(20, "Ctrl+1", std::nullopt, "Select Loop", "Extend two adjacent vertices, edges, or faces into a loop.", "link",
        kVEF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // selectEdgeRing
    row(21, "Ctrl+2", std::nullopt, "Select Edge Ring", "Extend selected edges across opposite quad edges.",
        "link.badge.plus", kE, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // selectBoundary
    row(22, "Ctrl+3", std::nullopt, "Select Boundary", "Select the boundary around selected faces.", "square.dashed",
        kF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // selectConnected
    row(23, "Ctrl+4", std::nullopt, "Select Connected", "Select the connected component around the current selection.",
        "point.3.connected.trianglepath.dotted", kVEF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // selectCoplanar
    row(24, "Ctrl+5", std::nullopt, "Select Coplanar", "Select faces on the same plane as the current face selection.",
        "square.on.square.intersection.dashed", kF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // selectHardEdges
    row(25, "Ctrl+6", std::nullopt, "Select Hard Edges", "Select sharp edges between angled faces.", "angle", kE,
        kNoCommandSlot, kNoCommandSlot, true, false, true),
    // selectOpenEdges
    row(26, "Ctrl+7", std::nullopt, "Select Open Edges", "Select naked boundary edges.", "rectangle.dashed", kE,
        kNoCommandSlot, kNoCommandSlot, true, false, true),
    // growSelection
    row(27, "+", std::nullopt, "Grow Selection", "Expand the current component selection.", "plus.magnifyingglass",
        kVEF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // shrinkSelection
    row(28, "_", std::nullopt, "Shrink Selection", "Contract the current component selection.", "minus.magnifyingglass",
        kVEF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // hideSelectedFaces
    row(29, "{", std::nullopt, "Hide Faces", "Hide the selected faces on the selected object.", "eye.slash", kF,
        kNoCommandSlot, kNoCommandSlot, true, true, false),
    // unhideFaces
    row(30, "}", std::nullopt, "Unhide Faces", "Show hidden faces on the selected object.", "eye", kF, kNoCommandSlot,
        kNoCommandSlot, true, false, false),
    // merge
    row(31, "G", std::nullopt, "Merge", "Merge selected vertices, edges, or faces into one editable component.",
        "arrow.triangle.merge", kVEF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // connect
    row(32, "8", std::nullopt, "Connect", "Create edges between two selected vertices.", "line.diagonal", kV,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // fill
    row(34, "F", std::nullopt, "Fill", "Create a face from selected boundary vertices or edges.", "square.fill", kVE,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // bridge
    row(35, "N", std::nullopt, "Bridge", "Connect two selected edges or matching face loops.",
        "rectangle.connected.to.line.below", kEF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // loopCut
    row(36, "X", std::nullopt, "Loop Cut", "Cut a quad strip through selected edges or adjacent faces.", "number", kEF,
        11, kNoCommandSlot, false, true, true),
    // edgeSlide
    row(37, ":", std::nullopt, "Edge Slide", "Slide selected edges along adjacent faces.", "arrow.left.and.right", kE,
        12, kNoCommandSlot, false, true, true),
    // triangulate
    row(38, "Y", std::nullopt, "Triangulate", "Convert selected faces to triangles.", "triangle", kF, kNoCommandSlot,
        kNoCommandSlot, true, true, true),
    // flipNormals
    row(39, "Z", std::nullopt, "Flip Normals", "Reverse selected face winding.", "arrow.left.arrow.right", kF,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // recalculateNormals
    row(40, "Shift+N", std::nullopt, "Recalculate Normals", "Orient selected object faces outward.",
        "arrow.triangle.2.circlepath", kOF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // weldVertices
    row(41, "W", std::nullopt, "Weld", "Merge vertices that are on the same position.",
        "point.topleft.down.curvedto.point.bottomright.up", kOV, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // removeDegenerateFaces
    row(42, "!", std::nullopt, "Remove Degenerates", "Delete faces with repeated or collapsed geometry.",
        "exclamationmark.triangle", kOF, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // fillHoles
    row(43, "?", std::nullopt, "Fill Holes", "Fill simple open boundary loops.", "rectangle.inset.filled", kOE,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // cleanupMesh
    row(44, "~", std::nullopt, "Cleanup Mesh", "Weld overlaps, remove degenerates, and recalculate normals.",
        "sparkles", kO, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // separate
    row(45, ";", std::nullopt, "Separate", "Move selected faces into a new object.", "square.split.2x1", kF,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // join
    row(46, "'", std::nullopt, "Join", "Join selected objects into one mesh.", "rectangle.stack", kO, kNoCommandSlot,
        kNoCommandSlot, true, true, true),
    // mirrorX
    row(47, ",", std::nullopt, "Mirror X", "Mirror selected object meshes across local X.", "arrow.left.and.right", kO,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // mirrorY
    row(48, ".", std::nullopt, "Mirror Y", "Mirror selected object meshes across local Y.", "arrow.up.and.down", kO,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // mirrorZ
    row(49, "/", std::nullopt, "Mirror Z", "Mirror selected object meshes across local Z.", "arrow.left.and.right", kO,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // symmetrizeX
    row(50, "^", std::nullopt, "Sym +X", "Keep local +X and mirror it across X.",
        "arrowtriangle.left.and.line.vertical.and.arrowtriangle.right", kOVEF, kNoCommandSlot, kNoCommandSlot, true,
        true, true),
    // symmetrizeNegativeX
    row(51, "@", std::nullopt, "Sym -X", "Keep local -X and mirror it across X.",
        "arrowtriangle.right.and.line.vertical.and.arrowtriangle.left", kOVEF, kNoCommandSlot, kNoCommandSlot, true,
        true, true),
    // symmetrizeY
    row(52, "&", std::nullopt, "Sym +Y", "Keep local +Y and mirror it across Y.", "arrow.up.and.down", kOVEF,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // symmetrizeNegativeY
    row(53, "#", std::nullopt, "Sym -Y", "Keep local -Y and mirror it across Y.", "arrow.up.and.down", kOVEF,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // symmetrizeZ
    row(54, "*", std::nullopt, "Sym +Z", "Keep local +Z and mirror it across Z.",
        "arrowtriangle.left.and.line.vertical.and.arrowtriangle.right", kOVEF, kNoCommandSlot, kNoCommandSlot, true,
        true, true),
    // symmetrizeNegativeZ
    row(55, "$", std::nullopt, "Sym -Z", "Keep local -Z and mirror it across Z.",
        "arrowtriangle.right.and.line.vertical.and.arrowtriangle.left", kOVEF, kNoCommandSlot, kNoCommandSlot, true,
        true, true),
    // solidify
    row(56, "H", std::nullopt, "Solidify", "Add thickness to selected objects or faces.", "square.stack.3d.up", kOF, 9,
        kNoCommandSlot, false, true, true),
    // applyMaterial
    row(57, "Shift+M", std::nullopt, "Apply Material", "Assign the active material to selected faces or objects.",
        "paintpalette", kOFP, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // clearMaterial
    row(58, "Shift+C", std::nullopt, "Clear Material", "Remove face material overrides from the selection.", "eraser",
        kOFP, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // clearPaint
    row(59, "Shift+P", std::nullopt, "Clear Paint", "Remove brush paint from the selected faces or objects.",
        "paintbrush.pointed", kOFP, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // clearAppearance
    row(60, "Shift+A", std::nullopt, "Clear All", "Remove material overrides and brush paint from the selection.",
        "eraser.line.dashed", kOFP, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // rotateUV90
    row(61, "Shift+R", std::nullopt, "Rotate UV 90", "Rotate selected face UVs by 90 degrees.", "rotate.right", kVEFP,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // flipU
    row(62, "Shift+U", std::nullopt, "Flip U", "Mirror selected face UVs horizontally.", "arrow.left.and.right", kVEFP,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // flipV
    row(63, "Shift+V", std::nullopt, "Flip V", "Mirror selected face UVs vertically.", "arrow.up.and.down", kVEFP,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // resetUV
    row(64, "0", std::nullopt, "Reset UV", "Reset selected face UVs to their default polygon layout.",
        "arrow.counterclockwise", kVEFP, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // fitUVToFace
    row(65, "=", std::nullopt, "Fit UV To Face", "Fit selected face UVs to the face projection.",
        "rectangle.arrowtriangle.2.inward", kVEFP, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // copyUV
    row(66, "<", std::nullopt, "Copy UV", "Copy UVs from the first selected face.", "doc.on.doc", kVEFP, kNoCommandSlot,
        kNoCommandSlot, true, true, true),
    // pasteUV
    row(67, ">", std::nullopt, "Paste UV", "Paste copied UVs onto matching selected faces.", "doc.on.clipboard", kVEFP,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // bevel
    row(68, "-", std::nullopt, "Bevel", "Chamfer selected objects, edges, or faces.", "cube.fill", kOEF, 13, 7, false,
        true, true),
    // csgSubtract
    row(69, "Q", std::nullopt, "CSG Subtract", "Subtract the other selected object from the active object.",
        "square.on.square.dashed", kO, kNoCommandSlot, kNoCommandSlot, true, true, true),
    // createBox
    row(70, "B", std::nullopt, "Create Box", "Add a new box and select it.", "plus.square", kOVEFPCS, kNoCommandSlot,
        kNoCommandSlot, true, false, true),
    // createCylinder
    row(71, "V", std::nullopt, "Create Cylinder", "Add a cylinder using the project cylinder resolution.", "cylinder",
        kOVEFPCS, kNoCommandSlot, kNoCommandSlot, true, false, true),
    // createSphere
    row(72, "Shift+O", std::nullopt, "Create Sphere", "Add a sphere using the project sphere resolution.",
        "circle.grid.cross", kOVEFPCS, kNoCommandSlot, kNoCommandSlot, true, false, true),
    // createCapsule
    row(73, "Shift+K", std::nullopt, "Create Capsule", "Add a quad capsule using the project capsule resolution.",
        "capsule", kOVEFPCS, kNoCommandSlot, kNoCommandSlot, true, false, true),
    // createTorus
    row(74, "Shift+T", std::nullopt, "Create Torus",
        "Add a quad torus using the project torus resolution and thickness.", "circle.dashed", kOVEFPCS, kNoCommandSlot,
        kNoCommandSlot, true, false, true),
    // duplicate
    row(75, "D", std::nullopt, "Duplicate", "Duplicate selected objects or faces.", "plus.square.on.square", kOF,
        kNoCommandSlot, kNoCommandSlot, true, true, true),
    // array
    row(76, std::nullopt, std::nullopt, "Array", "Create offset or radial copies of selected objects or faces.",
        "square.grid.3x3", kOFP, 14, kNoCommandSlot, false, true, true),
    // delete
    row(77, std::nullopt, std::nullopt, "Delete", "Delete the current selection.", "trash", kOEF, kNoCommandSlot,
        kNoCommandSlot, true, true, true),
    // rotateX90
    row(78, "[", std::nullopt, "Rotate X 90", "Rotate selected objects around X.", "rotate.right", kO, kNoCommandSlot,
        kNoCommandSlot, true, true, true),
    // rotateY90
    row(79, "]", std::nullopt, "Rotate Y 90", "Rotate selected objects around Y.", "rotate.right", kO, kNoCommandSlot,
        kNoCommandSlot, true, true, true),
    // rotateZ90
    row(80, "\\", std::nullopt, "Rotate Z 90", "Rotate selected objects around Z.", "rotate.right", kO, kNoCommandSlot,
        kNoCommandSlot, true, true, true),
};

// Checks the ids alone. Shortcuts, slots and mode sets are not compared, so two rows with the same
// shortcut or slot would pass, and keeping them distinct is left to whoever edits the table.
constexpr bool table_in_id_order() {
  // Starts below the lowest id, so that a first row with id 0 passes the strict comparison.
  int previous = -1;
  for (const CommandDescriptor& descriptor : kCommandTable) {
    const int id = static_cast<int>(descriptor.id);
    // Strictly rising ids rule out duplicates as well as disorder: after 32, a second 32 fails,
    // while 34 passes because gaps are allowed. smart_poly is barred from having a row, so lookups
    // for it find nothing. kCommandIdCount is an exclusive limit, so the highest id that passes is
    // one less.
    if (id <= previous || id == static_cast<int>(CommandId::smart_poly) || id >= kCommandIdCount) return false;
    previous = id;
  }
  return true;
}
// Turns a bad row into a build error. It works only while the table, row and the check itself can
// all be evaluated at compile time, so a descriptor field that is not constexpr-friendly would
// break it.
static_assert(table_in_id_order());

}  // namespace

// The span points at static storage, so it stays valid for the whole run and callers may keep it.
// Its rows come in id order, which is not the toolbar or gizmo order.
std::span<const CommandDescriptor> command_table() { return kCommandTable; }

// Searches by id and does not index, because the gap at 33 shifts the later rows: id 34 sits at
// index 33 and id 80 at index 79. Taking a raw number lets a caller pass a value that may not
// belong to any command. The returned pointer refers to the static table, so it never expires and
// must not be deleted.
const CommandDescriptor* find_command(std::uint8_t id) {
  for (const CommandDescriptor& descriptor : kCommandTable) {
    if (static_cast<std::uint8_t>(descriptor.id) == id) return &descriptor;
  }
  // Reached for ids without a row, such as 33 or 81, so callers must test the pointer before using
  // it.
  return nullptr;
}

// Having a CommandId does not guarantee a descriptor: smart_poly gives null here, since
// table_in_id_order refuses a row for it.
const CommandDescriptor* find_command(CommandId id) { return find_command(static_cast<std::uint8_t>(id)); }

// Tests the mode only. A true result does not mean that the command can act: needs_selection is a
// separate flag that the caller has to weigh itself. For fill, vertex and edge give true and face
// gives false.
bool command_accepts_mode(const CommandDescriptor& descriptor, SelectionMode mode) {
  for (SelectionMode accepted : descriptor.modes) {
    if (accepted == mode) return true;
  }
  // A descriptor with an empty mode set ends up here for every mode, so leaving the set empty
  // disables a command and does not open it to all modes.
  return false;
}

// Builds the key from the command's identifier and not from its label, so rewording a label leaves
// the key alone, while changing the identifier changes both this key and the description key.
// Whatever stores texts under these keys has to change with it.
std::string format_action_title_key(const CommandDescriptor& descriptor) {
  return "action-" + std::string(get_command_identifier(descriptor.id)) + "-title";
}

// Shares its prefix and identifier with the title key and differs only in the suffix, so the two
// must be kept in step.
std::string format_action_description_key(const CommandDescriptor& descriptor) {
  return "action-" + std::string(get_command_identifier(descriptor.id)) + "-description";
}

}  // namespace rulka
