# Application, menus, edit history and selection modes.
app-name = Asteva: Rulka

menu-file = File
menu-export = Export
menu-export-obj = OBJ…
menu-export-obj-colors = OBJ Vertex Colors…
menu-export-usdz = USDZ…
menu-export-stl = STL…
menu-export-glb = GLB…
menu-edit = Edit
menu-undo = Undo
menu-redo = Redo
menu-interface = Interface
menu-animated-buttons = Animated Buttons
menu-viewport-info = Viewport Info
menu-video-feedback = Video Feedback
menu-mode = Mode
menu-edit-mode = Edit
menu-toggle-studio = Toggle Studio Renderer
menu-cycle-components = Cycle Components
menu-actions = Actions
menu-merge-to-center = Merge to Center
menu-grid = Grid
menu-grid-subdivision = Grid { $subdivision } (1/{ $subdivision })

history-title = Undo History
history-undo-action = Undo { $action }
history-redo-action = Redo { $action }
history-transform = Transform
history-create = Create Primitive
history-delete = Delete
history-edit = Edit Mesh
history-visibility = Visibility
history-material = Material
history-uv = Edit UVs
history-render-settings = Renderer Settings
history-project-unit = Units
history-reference-image = Reference Image
history-animation = Edit Animation
history-import-svg = Import SVG
history-hierarchy = Hierarchy
history-rename-object = Rename Object
history-scene-layers = Edit Scene Layers
history-project-metadata = Update Project Metadata
history-merge-project = Merge Project
history-project-identity = Change Project Identity

selection-vertex = Vertex
selection-edge = Edge
selection-face = Face
selection-object = Object
selection-paint = Paint
selection-camera = Camera
selection-scene = Scene
selection-click = Click select
selection-drag = Drag select
selection-lasso = Lasso select
selection-box = Box select
selection-remove = Remove from selection
selection-add = Add to selection
selection-replace = Replace selection
selection-deselect = Deselect all
selection-hide-selected = Hide Selected
selection-hide-unselected = Hide Unselected
selection-reveal-all = Reveal All
selection-visibility-help = Hide or reveal objects and faces

# Panels: paint, actions, transform and the options of the modelling tools.
paint-title = Paint
paint-material = Material
paint-color = Color
paint-presets = Presets
paint-material-library = Material Library
paint-add-material = Add a new material
paint-no-materials = No active material. Add one to the library to start painting.
paint-selection = Selection
paint-apply-material = Apply Material
paint-clear-material = Clear Material
paint-clear-paint = Clear Paint
paint-clear-all = Clear All
paint-scope-brush = Brush
paint-scope-face = Whole Face
paint-scope-object = Whole Object
paint-eyedropper = Pick a material from the model
paint-show-details = Show paint details
paint-hide-details = Hide paint details
paint-ignore-back-faces = Ignore back faces
paint-brush-size = Brush Size
paint-brush-size-pixels = { $size } px
paint-layout-made = The UV map had no layout to paint on, so each face now has an island of its own. Unwrap first to lay it out yourself.
paint-layout-overlapped = Faces of the UV map overlap, so each face now has an island of its own to paint on. Unwrap to lay it out yourself without overlaps.
paint-preset-matte = Matte
paint-preset-plastic = Plastic
paint-preset-metal = Metal
paint-preset-glass = Glass
paint-preset-wax = Wax
paint-preset-emission = Emission
paint-roughness = Roughness
paint-metallic = Metallic
paint-transmission = Transmission
paint-subsurface = Subsurface
paint-emission = Emission Strength

actions-title = Actions
actions-display-full = Full
actions-display-names = Names
actions-display-icons = Icons
actions-none = No actions are available for this selection.
actions-transform-select = Transform and Select
actions-mesh-edit = Mesh Editing
actions-details = Details
actions-no-selection = Select an object to edit its transform.

transform-position = Position
transform-scale = Scale
transform-rotation = Rotation
transform-origin = Origin
transform-center = Center
transform-base = Base
transform-reset = Reset
transform-center-origin-help = Move the selected object origin to the center of its mesh bounds
transform-base-origin-help = Move the selected object origin to the base center of its mesh bounds
transform-reset-origin-help = Reset the selected origin while preserving the visible geometry
transform-center-origin-completed = Origin moved to the center.
transform-center-origin-unchanged = The origin is already at the center.
transform-base-origin-completed = Origin moved to the base.
transform-base-origin-unchanged = The origin is already at the base.
transform-reset-origin-completed = Transform reset.
transform-reset-origin-unchanged = The transform is already reset.
transform-axis-world = World
transform-axis-local = Local
transform-axis-selection = Selection
transform-axis-view = View
transform-center-origin = Origin
transform-center-selection = Selection Center
transform-center-active = Active Element

ruler-measured = Ruler measured selected vertices.
ruler-needs-two-vertices = Ruler needs exactly two selected vertices.

command-needs-geometry = A selected camera or light has no geometry to edit: select mesh objects only.
transform-size-rotate-in-gizmo = Size and Rotate are handles of the Transform gizmo: press M, then drag its boxes to size and its rings to turn.
command-works-on-objects = { $command } works on whole objects: switch to Object mode.
command-works-on-vertices = { $command } works on vertices: switch to Vertex mode.
command-works-on-edges = { $command } works on edges: switch to Edge mode.
command-works-on-faces = { $command } works on faces: switch to Face mode.
command-works-on-objects-or-vertices = { $command } works on objects or vertices: switch to Object or Vertex mode.
command-works-on-objects-or-edges = { $command } works on objects or edges: switch to Object or Edge mode.
command-works-on-objects-or-faces = { $command } works on objects or faces: switch to Object or Face mode.
command-works-on-vertices-or-edges = { $command } works on vertices or edges: switch to Vertex or Edge mode.
command-works-on-vertices-or-faces = { $command } works on vertices or faces: switch to Vertex or Face mode.
command-works-on-edges-or-faces = { $command } works on edges or faces: switch to Edge or Face mode.
command-works-on-components = { $command } works on vertices, edges or faces: switch to one of those modes.
command-works-on-objects-edges-or-faces = { $command } works on objects, edges or faces: switch to one of those modes.
command-works-in-other-modes = { $command } does not work in this selection mode.
command-needs-object = { $command } needs a selected object: select one first.
command-needs-visible-object = { $command } works on visible objects, and the selected ones are hidden: show them or select another.
command-needs-vertices = { $command } needs selected vertices: select some first.
command-needs-edges = { $command } needs selected edges: select some first.
command-needs-faces = { $command } needs selected faces: select some first.
command-changed-nothing = { $command } found nothing to change in the selection.
tool-needs-amount = { $command } needs an amount other than 0: set one in its panel.
align-to-face-needs-active-face = Align to Face lays the active face (the one selected last) on a face you pick: select the faces to move with the active one among them.
freeze-needs-subdivision = Freeze Sub-D needs a selected object with a Sub-D level above 0.
hide-faces-needs-faces = Select faces of the selected object to hide first.
unhide-faces-none-hidden = The selected objects have no hidden faces to show.
merge-needs-two-vertices = Merge joins vertices into one: select two or more.
merge-needs-two-faces = Merge joins neighbouring faces into one: select two or more that share a side.
merge-edges-nothing = Merge found no selected edge it can collapse.
connect-needs-two-vertices = Connect draws an edge between two vertices of one object: select exactly two.
connect-needs-shared-face = Connect draws an edge across a face: the two vertices must be corners of one face and not joined by an edge yet.
solidify-needs-open-border = Solidify thickens the selected faces or an open surface: select faces, or an object with an open border.
solidify-needs-faces = The selected objects have no faces to thicken.
clear-material-nothing = No face in the selection has a material of its own to clear.
clear-paint-nothing = No face in the selection has brush paint to clear.
clear-appearance-nothing = No face in the selection has a material of its own or brush paint to clear.
flatten-already-flat = The selection lies in one plane already: there is nothing to flatten.
relax-nothing = Relax evens out vertices inside the surface and keeps its borders: these sit evenly already, or all lie on a border.
circlify-needs-loop = Circlify rounds a closed loop: select a ring of vertices or edges, or faces with one border, that is not round already.
extrude-needs-open-edges = Extrude pulls edges of an open border only (a face on one side): a selected edge has faces on both sides. Select border edges, or faces.
inset-nothing = Inset found no selected face it can inset by this amount: try a smaller one.
arc-nothing = Arc found no selected face it can round into an arch.
edge-slide-nothing = Edge Slide moves edges along the faces beside them: the selected edges have no faces to slide along.
array-nothing = Array needs two or more copies, and an offset or an angle other than 0.
fill-needs-open-border = Fill closes a hole of one object: select the vertices or edges around it (a border edge has a face on one side only).
fill-holes-nothing = The mesh has no open border: there is no hole to fill.
fill-holes-needs-open-edges = Fill Holes fills the holes the selected edges border: select an edge with a face on one side only.
bridge-needs-two = Bridge joins two edges, or two faces with as many sides, of one object that share no corner: select exactly those two.
triangulate-nothing = The selected faces are triangles already.
recalculate-normals-nothing = The faces point outwards already: there is nothing to turn over.
weld-nothing = No two vertices share a position: there is nothing to weld.
remove-degenerates-nothing = No face has repeated corners or no area: there is nothing to remove.
cleanup-nothing = The mesh is clean already: nothing to weld, remove or turn over.
separate-needs-part = Separate moves some faces of one object into an object of their own: select faces of one object, not all of them.
join-needs-two-objects = Join makes one mesh of several objects: select two or more.
symmetrize-nothing = The mesh is symmetric across this plane already: there is nothing to change.
apply-material-needs-material = Choose a material in the Paint panel first.
apply-material-nothing = The selection has the active material already.
uv-faces-unchanged = The selected faces' UVs are that way already.
uv-copy-needs-face = Select a face to copy UVs from.
uv-paste-needs-copy = Copy UVs from a face first (Copy UV), then paste them onto faces with as many corners.
uv-paste-needs-matching-faces = The copied UVs fit faces with the same number of corners: select such faces.
select-loop-nothing = Select Loop extends the selection along its loop, and nothing more lies on it: select two neighbouring vertices, edges or faces.
select-ring-nothing = Select Edge Ring runs across quads from the selected edges, and nothing more lies on the ring.
select-boundary-nothing = The selected faces have no border: they close on themselves.
select-connected-nothing = Everything connected to the selection is selected already.
select-coplanar-nothing = No other face lies in the plane of the selected faces.
select-hard-edges-none = Select Hard Edges found no hard edge (a side between faces at a sharp angle) that is not selected already.
select-open-edges-none = Select Open Edges found no open edge (an edge with a face on one side only) that is not selected already.
grow-selection-nothing = Everything around the selection is selected already.
shrink-selection-nothing = Shrink Selection takes off the selection's outer ring: this one has no ring to take off, or nothing would be left.
delete-edges-nothing = Delete removes faces or objects, not edges: switch to Face mode to delete the faces beside these edges.

axis-x = X
axis-y = Y
axis-z = Z

offset-title = Offset
offset-axis = Axis
offset-distance = Distance
offset-apply = Apply Offset
offset-help = Moves the selection by an exact distance along the chosen axis.

flatten-title = Flatten
flatten-mode = Plane
flatten-angle = Angle
flatten-apply = Apply Flatten
flatten-angle-help = Flatten onto the plane that fits the selection best.
flatten-x-help = Flatten onto a plane facing X, through the selection’s center.
flatten-y-help = Flatten onto a plane facing Y, through the selection’s center.
flatten-z-help = Flatten onto a plane facing Z, through the selection’s center.

circlify-title = Circlify
circlify-influence = Influence
circlify-preserve-surface = Preserve Surface
circlify-preserve-surface-help = Keep the circle on the surrounding surface instead of a flat plane.
circlify-regular-spacing = Regular Spacing
circlify-regular-spacing-help = Space the points evenly around the circle.
circlify-apply = Apply Circlify

push-pull-title = Push/Pull
push-pull-amount = Amount
push-pull-apply = Apply Push/Pull
push-pull-gizmo-help = Drag to push or pull the selected faces along their normal; letting go moves them.

extrude-title = Extrude
extrude-amount = Amount
extrude-per-face = Extrude Each Face
extrude-apply = Apply Extrude
extrude-gizmo-help = Drag to extrude; letting go makes the extrusion.

inset-title = Inset
inset-amount = Amount
inset-per-face = Inset Each Face
inset-per-face-help = Inset every selected face on its own instead of the region as a whole.
inset-apply = Apply Inset
inset-gizmo-help = Drag to set the inset amount.

array-title = Array
array-count = Count
array-mode = Mode
array-offset = Offset
array-radial = Radial
array-axis = Axis
array-center = Center
array-angle = Angle
array-world = World
array-selection = Selection
array-apply = Apply Array

arc-title = Arc
arc-direction = Direction
arc-primary = Primary
arc-rotated = Rotated
arc-direction-help = Arc direction: { $direction }
arc-height = Height
arc-segments = Segments
arc-apply = Apply Arc
arc-gizmo-help = Drag to set the arc height.

lathe-title = Lathe
lathe-place-help = Click in the viewport to place profile points on the vertical plane, from bottom to top.
lathe-point-help = Drag to move this profile point.
lathe-segments = Segments
lathe-profile-subdivisions = Profile Smoothing
lathe-create-top-cap = Cap Top
lathe-create-bottom-cap = Cap Bottom
lathe-create = Create Lathe
lathe-remove-last = Remove Last Point

cut-title = Knife
cut-place-help = Place points on the selected face, then apply the cut. Escape cancels.
cut-point-help = Drag to move this knife point.
cut-apply = Apply Cut
cut-remove-last = Remove Last Point
cut-stop = Stop
cut-through-needs-one-face = Cut Through needs exactly one selected face.
cut-through-missing-object = Cut Through selection no longer matches a scene object.
cut-through-opened = Cut Through committed: opposite face opened.
cut-through-created =
    { $count ->
        [one] Cut Through committed: 1 tunnel face created.
       *[other] Cut Through committed: { $count } tunnel faces created.
    }
cut-through-invalid-source = Cut Through failed: Missing or invalid source face.
cut-through-missing-vertices = Cut Through failed: Source face references missing vertices.
cut-through-unresolved = Cut Through could not resolve this topology. Try a simpler cut face or remove intersecting cuts first.
cut-through-opposite-cut = Cut Through failed: Could not cut the opposite endpoint face.
cut-through-missing-endpoints = Cut Through failed: Endpoint faces disappeared while opening the cut.
cut-through-vertex-count = Cut Through failed: Endpoint vertex counts do not match.
cut-through-full-face-validation = Cut Through failed: Resulting full-face opening failed structural validation.
cut-through-validation = Cut Through failed: Resulting mesh failed structural validation.

loop-cut-title = Loop Cut
loop-cut-position = Position
loop-cut-mirror = Mirror Cut
loop-cut-apply = Apply Loop Cut
loop-cut-needs-adjacent-faces = Select two neighbouring quads: the cut runs through their shared side (one face alone lies on two rings).
loop-cut-needs-quad-edges = Select an edge of a quad: the cut runs across the ring of quads it lies on.

edge-slide-title = Edge Slide
edge-slide-amount = Amount
edge-slide-apply = Apply Edge Slide

bevel-title = Bevel
bevel-amount = Amount
bevel-segments = Segments
bevel-apply = Apply Bevel
bevel-gizmo-amount-help = Drag to set the bevel amount.
bevel-gizmo-segments-help = Drag to set the number of bevel segments.
bevel-needs-objects = Bevel needs at least one selected object.
bevel-needs-edges = Bevel needs selected edges.
bevel-supported-edges = Bevel supports edge chains, shared corners, and complete face-boundary loops.
bevel-partial-loop = Bevel partial face loops by selecting an edge chain or the complete face boundary.
bevel-stale-edges = Selected edges no longer match the selected object.
bevel-needs-faces = Bevel needs selected faces.
bevel-supported-modes = Bevel works on selected objects, edges, or faces.
bevel-failed-objects = Bevel could not create clean chamfer geometry for this object selection.
bevel-failed-edges = Bevel could not create clean chamfer geometry for this edge selection.
bevel-failed-faces = Bevel could not create clean chamfer geometry for this face selection.
bevel-amount-too-small = Bevel amount is too small to build clean corners; use at least { $amount }.
bevel-amount-too-large = Bevel amount is too large for the narrowest faces; use at most { $amount }.
bevel-faces-too-small = Bevel would make faces too small to keep with this many segments; use fewer segments.
bevel-committed-objects = Bevel committed: { $count } { $count ->
        [one] object updated.
       *[other] objects updated.
    }
bevel-committed-faces = Bevel committed: { $count } result { $count ->
        [one] face selected.
       *[other] faces selected.
    }

solidify-title = Solidify
solidify-thickness = Thickness
solidify-inward = Inward
solidify-outward = Outward
solidify-apply = Apply Solidify
solidify-gizmo-help = Drag to set the shell thickness.

align-to-face-title = Align to Face
align-to-face-pick-help = Click an unselected face in the viewport to attach the selected faces to it.

tool-done = Done

grid-title = Show Grid
grid-settings = Grid and snapping
grid-grid-snap = Grid Snap
grid-rotate-snap = Rotation Snap
grid-decrease-rotation = Decrease the rotation step
grid-increase-rotation = Increase the rotation step
grid-rotate-axis = Rotate { $axis }  { $angle }
grid-rotate-command-help = Rotations around this axis snap to this step. Change it with the buttons above.
grid-positive-x = +X
grid-negative-x = -X
grid-positive-z = +Z
grid-negative-z = -Z
grid-positive-y = +Y
grid-negative-y = -Y

# Toolbar, subdivision, scene, viewport, symmetry, UV editor and renderer.
toolbar-create-box = Create Box
toolbar-create-cylinder = Create Cylinder
toolbar-create-sphere = Create Sphere
toolbar-create-capsule = Create Capsule
toolbar-create-torus = Create Torus
toolbar-subdivision = Subdivision preview level
toolbar-subdivision-settings = Subdivision settings
toolbar-help = Help mode
toolbar-animation = Animation
toolbar-animation-compact = Anim
toolbar-database = Project Database
toolbar-database-compact = Database
toolbar-import-export = Import and Export
toolbar-import-export-compact = Files
toolbar-preferences = Preferences
toolbar-preferences-compact = Prefs
toolbar-box = Box
toolbar-cylinder = Cylinder
toolbar-sphere = Sphere
toolbar-capsule = Capsule
toolbar-torus = Torus
toolbar-primitive-summary = { $name } · { $segments }
toolbar-grid-summary = 1/{ $subdivision } · { $angle }
toolbar-subdivision-summary = Sub-D  { $level }
toolbar-subdivision-sliders = Subdivision Levels
toolbar-version = v{ $version }

primitive-create-summary = Create { $name } ({ $segments })
primitive-segments = { $segments } segments
primitive-thickness = Thickness

subdivision-title = Subdivision
subdivision-off = Off
subdivision-level = L{ $level }
subdivision-choose-level = Choose the smooth preview level of the selected objects.
subdivision-edge-crease = Edge Crease
subdivision-crease-apply = Apply Crease
subdivision-crease-help = Set the crease of the selected edges: 0 is smooth, 1 keeps the edge sharp in the preview.
subdivision-freeze = Freeze Subdivision
subdivision-freeze-help = Turn the subdivision preview of the selected objects into editable faces.
subdivision-preview-too-large = This level would make the subdivision preview larger than 1,048,576 faces, more than memory can hold. Choose a lower level or fewer objects.

scene-title = Scene
scene-select-all = Select All
scene-select-all-help = Select every object in the scene.
scene-group = Group
scene-group-help = Gather the selected objects under a new empty.
scene-parent = Parent
scene-parent-help = Make the active object the parent of the other selected objects.
scene-unparent = Unparent
scene-unparent-help = Detach the selected objects from their parents; they keep their place in the world.
scene-ungroup = Ungroup
scene-ungroup-help = Remove the selected group and keep its children in place.
scene-join = Join
scene-join-help = Join the selected objects into one mesh.
scene-select-visible = Select  Visible
scene-select-visible-help = Switch to scene mode and select the first visible object.
scene-outliner = Outliner
scene-sort = Sort
scene-tray = Hierarchy
scene-root = Scene Root
scene-multi-select = Select this object
scene-folder = Object with children
scene-object = Scene object
scene-delete = Delete this object and its children
scene-delete-compact = Delete
scene-rename = Rename this object
scene-rename-compact = Rename
scene-scope = Scope
scene-active-object = Active object
scene-visible = Visible
scene-hidden = Hidden
scene-hide-object = Hide this object
scene-show-object = Show this object
scene-layer-default = Default
scene-layer-new = New Layer
scene-node-add = Add Scene Item
scene-node-empty = Empty
scene-node-camera = Camera
scene-node-directional = Directional Light
scene-node-point = Point Light
scene-node-spot = Spot Light
scene-node-area = Area Light
scene-node-properties = Properties
scene-node-view = View
scene-node-editor = Editor Camera
scene-node-lighting = Use Scene Lights
scene-node-projection = Projection
scene-node-perspective = Perspective
scene-node-orthographic = Orthographic
scene-node-fov = Field of View
scene-node-size = Size
scene-node-near = Near Clip
scene-node-far = Far Clip
scene-node-aim = Aim Target
scene-node-free = Free
scene-node-enabled = Enabled
scene-node-intensity = Intensity
scene-node-range = Range
scene-node-falloff = Falloff
scene-node-inner = Inner Angle
scene-node-outer = Outer Angle
scene-node-width = Width
scene-node-height = Height
scene-node-red = Red
scene-node-green = Green
scene-node-blue = Blue
scene-node-key = Add Key
scene-node-remove-key = Remove Key
scene-node-keyframes = Keyframes
scene-node-key-context = Open an animation clip to key these properties.
scene-node-light = Light
scene-node-camera-view = Camera View
scene-node-shadows = Cast Shadows
scene-help-create-camera = Add a camera to the scene.
scene-help-create-light = Add a directional, point, spot or area light to the scene.
scene-help-create = Add an empty, a camera or a light to the scene. New items appear in the outliner and are selected.
scene-help-view = Look through one of the scene cameras, or go back to the editor camera.
scene-help-optics = Set how the camera projects the scene: perspective with a field of view, or orthographic with a size, and its near and far clipping distances.
scene-help-light = Set a light’s color, intensity, range and shadows, and whether the studio renderer lights the scene with the scene’s own lights.
scene-help-relations = Choose the parent of this item and the object it keeps aiming at.
scene-help-keys = Key the camera and light properties at the current frame of the open animation clip, or remove the key there.
scene-help-workflow = 1. Open the Scene panel and add a camera or a light with Add Scene Item. 2. Select it in the outliner or the viewport and place it with the transform gizmo. 3. Adjust its properties in the inspector. 4. Choose the camera under View or turn on Use Scene Lights to see the result.
scene-help-notes = Cameras, lights and empties have no geometry and are not exported as meshes. Scene lights only show in the studio renderer. Property keys need an animation clip; open the timeline to create one.

long-edit-progress = { $command }: { $percent } %
long-edit-cancelling = { $command }: cancelling…
long-edit-cancel = Cancel
long-edit-busy = { $command } is still running. Wait for it to finish, or press Escape to cancel it.
long-edit-cancelled = { $command } was cancelled. Nothing was changed.
long-edit-out-of-memory = { $command } needed more memory than is free. Nothing was changed.
long-edit-failed = { $command } failed. Nothing was changed.
edit-out-of-memory = There was not enough memory for this change. Nothing was changed.
edit-out-of-memory-partly = There was not enough memory to finish this change: it was made and can be undone, but what should follow it (such as the new selection) was not.
edit-limit-faces = This would make the project hold { $size } faces, more than the { $limit } a project can hold, so nothing was changed.
edit-limit-vertices = This would make the project hold { $size } vertices, more than the { $limit } a project can hold, so nothing was changed.
edit-limit-edges = This would make the project hold { $size } edges, more than the { $limit } a project can hold, so nothing was changed.
edit-limit-vertex-references = This would make the project hold { $size } vertex references (corners and edge ends), more than the { $limit } a project can hold, so nothing was changed.
edit-limit-uv-entries = This would make the project hold { $size } UV map entries, more than the { $limit } a project can hold, so nothing was changed.
edit-limit-uv-corners = This would make the project hold { $size } UV coordinates, more than the { $limit } a project can hold, so nothing was changed.
edit-limit-paint-cells = This would make the project hold { $size } paint cells, more than the { $limit } a project can hold, so nothing was changed.
edit-limit-atlas-texels = This would make the project hold { $size } paint atlas texels, more than the { $limit } a project can hold, so nothing was changed.
edit-limit-manifest-bytes = This would make the project's file need up to { $size } bytes of manifest text, more than the { $limit } a project file can hold, so nothing was changed.

viewport-out-of-memory = Not enough memory to draw the scene, even without subdivision: the viewport stays empty until the next change. Your project and its undo history are unchanged.
viewport-not-enough-memory = Not enough memory to draw the whole scene: subdivided objects show their cages until the next change. Your project and its undo history are unchanged.
viewport-objects-left-out = Not enough memory to draw the whole scene, even without subdivision: the largest objects are left out until the next change (left out: { $count }). Your project and its undo history are unchanged.
viewport-shaded = Shaded
viewport-wireframe = Wireframe
viewport-shaded-wireframe = Shaded with Wireframe
viewport-normals = Normals
viewport-top = Toolbar
viewport-history = History
viewport-axis-space = Axis Space
viewport-transform-center = Transform Center
viewport-axis-space-help = Transform axes: { $mode }
viewport-transform-center-help = Transform center: { $mode }
viewport-reset-transform = Reset Transform
viewport-symmetry = Symmetry
viewport-face-visibility = Visibility
viewport-uv-tools = UV Tools
viewport-perspective = Perspective
viewport-perspective-compact = Persp
viewport-isometric = Isometric
viewport-isometric-compact = Iso
viewport-textures = Textures
viewport-textures-compact = Tex
viewport-studio = Studio Renderer
viewport-studio-compact = Studio
viewport-environment = Environment
viewport-environment-compact = Env
viewport-ambient-occlusion = Ambient Occlusion
viewport-ambient-occlusion-compact = AO
viewport-bloom = Bloom
viewport-bloom-compact = Bloom
viewport-reflections = Reflections
viewport-reflections-compact = Refl
viewport-renderer-options = Renderer Options
viewport-renderer-options-compact = Options
viewport-enable-gizmo = Show Gizmo
viewport-disable-gizmo = Hide Gizmo
viewport-gizmo-compact = Gizmo
viewport-orientation = View Orientation
viewport-view-top = Top
viewport-view-front = Front
viewport-view-right = Right
viewport-view-back = Back
viewport-view-left = Left
viewport-view-bottom = Bottom
viewport-lock-view = Lock View
viewport-lock-view-compact = Lock
viewport-look-selected = Look at Selected
viewport-look-selected-compact = Selected
viewport-look-center = Look at Center
viewport-look-center-compact = Center
viewport-info-snap = Snap
viewport-info-scene = Scene
viewport-info-object = Object
viewport-info-mesh = Selected
viewport-info-objects = Objects
viewport-info-polys = Polys
viewport-info-position = Position
viewport-info-rotation = Rotation
viewport-info-size = Size
viewport-info-operation = Operation
viewport-info-ruler = Ruler
viewport-ruler-distance = Distance { $distance }
viewport-ruler-help = Select two vertices and press 9 to measure the distance between them.
viewport-status-push-pull = Push/Pull { $amount }
viewport-status-extrude = Extrude { $amount }
viewport-status-inset = Inset { $amount }
viewport-status-arc = Arc height { $height }
viewport-status-array = Array { $count } · { $mode }
viewport-status-lathe = Profile points { $count } · Radius { $radius } · Height { $height }
viewport-status-cut = Knife points { $count }
viewport-status-loop-cut = Loop cut at { $position }
viewport-status-edge-slide = Edge slide { $amount }
viewport-status-bevel = Bevel { $amount } · Segments { $segments }
viewport-status-solidify = Solidify { $amount } · { $direction }
viewport-status-align-to-face = Pick the destination face in the viewport.
viewport-axis-space-compact = Axes
viewport-transform-center-compact = Pivot
viewport-reset-transform-compact = Reset
viewport-symmetry-compact = Sym
viewport-face-visibility-compact = Hide
viewport-gizmo-off-compact = Gizmo Off
viewport-fps-label = FPS
viewport-fps-pending = Measuring…
viewport-fps-value = { $fps } fps · { $milliseconds } ms
viewport-fps-diagnostics = Rate { $rate } · CPU { $cpu } ms · Prepare { $prep } ms · GPU { $gpu } ms · Wait { $wait } ms · Acquire { $acquire } ms · Submit { $submit } ms
viewport-fps-diagnostics-help = Frame rate and the average time of each frame step: CPU work, scene preparation, GPU work, waiting for the GPU, acquiring the window image and submitting the frame.

symmetry-live = Live Symmetry
symmetry-disable = Turn off live symmetry
symmetry-live-x = Mirror edits across X
symmetry-live-y = Mirror edits across Y
symmetry-live-z = Mirror edits across Z
symmetry-origin = Mirror Origin
symmetry-origin-local = Object
symmetry-origin-world = World
symmetry-symmetrize = Symmetrize
symmetry-positive = Keep Positive Side
symmetry-negative = Keep Negative Side
symmetry-mirror = Mirror

gizmo-move-axis = Move along { $axis }
gizmo-resize-axis = Resize along { $axis }
gizmo-uniform-resize = Resize uniformly
gizmo-rotate-axis = Rotate around { $axis }

command-duplicate = Duplicate
command-separate = Separate
command-delete = Delete

uv-title = UVs
uv-selection = Selection
uv-select-island = Select Island
uv-maps = UV Maps
uv-default-name = UVMap
uv-add = Add UV map
uv-duplicate = Duplicate UV map
uv-delete = Delete UV map
uv-rename = Rename UV map
uv-seams = Seams
uv-show-seams = Show Seams
uv-mark = Mark Seam
uv-clear = Clear Seam
uv-mark-loop = Mark Loop
uv-clear-loop = Clear Loop
uv-clear-all-seams = Clear All Seams
uv-unwrap = Unwrap
uv-unwrap-selection = Unwrap Selection
uv-unwrap-all = Unwrap All
uv-projections = Projections
uv-planar = Planar
uv-box = Box
uv-cylinder = Cylinder
uv-sphere = Sphere
uv-smart = Smart
uv-packing = Packing
uv-normalize = Normalize Islands
uv-rotation = Allow Rotation
uv-pack-others = Pack to Others
uv-margin = Margin
uv-pixels = { " px" }
uv-pack-selection = Pack Selection
uv-pack-all = Pack All
uv-rotate = Rotate 90°
uv-fit = Fit to Face
uv-flip-u = Flip U
uv-flip-v = Flip V
uv-reset = Reset
uv-copy = Copy
uv-paste = Paste
uv-degrees = °

renderer-title = Renderer
renderer-tone-map = Tone Map
renderer-aces = ACES
renderer-filmic = Filmic
renderer-reinhard = Reinhard
renderer-linear = Linear
renderer-idle-refinement = Idle Refinement
renderer-smooth-normals = Smooth Normals
renderer-smooth-angle = Smoothing Angle
renderer-exposure = Exposure
renderer-reflection-probes = Reflection Probes
renderer-probe-intensity = Probe Intensity
renderer-probe-floor = Probe Roughness Floor
renderer-hdr-reflections = HDR Reflections
renderer-environment-map = Environment
renderer-environment-intensity = Environment Intensity
renderer-environment-rotation = Environment Rotation
renderer-ao-strength = Occlusion Strength
renderer-bloom-intensity = Bloom Intensity
renderer-studio-01 = Studio
renderer-studio-02 = Warehouse
renderer-ferndale = Apartment
renderer-voortrekker = Hall
renderer-farmland = City
renderer-museum = Lab
renderer-import-hdr = Import HDR
renderer-hdr-file = Radiance HDR Image
renderer-import-error = The HDR environment could not be imported.

# Files, preferences, timeline, export, SVG import, boolean subtraction, the
# online library, other platforms, shortcuts and path tracing.
file-new = New
file-open = Open…
file-open-recent = Open Recent
file-clear-recent = Clear Menu
file-close = Close
file-save = Save
file-save-as = Save As…
file-revert = Revert to Saved…
file-quit = Quit
file-filter = Asteva Rulka Project
file-untitled = Untitled
file-box = Box
file-app-title = Asteva: Rulka
file-modified-title = { $name } — Edited — Asteva: Rulka
file-document-title = { $name } — Asteva: Rulka
file-unsaved-title = Save Changes?
file-unsaved-message = Do you want to save your changes before continuing?
file-discard = Don’t Save
file-cancel = Cancel
file-ok = OK
file-error-title = Project File Error
file-open-error = The project could not be opened. Your current project has not been changed.
file-open-error-at-start = The project could not be opened. A new project was opened instead.
file-open-missing = The file { $name } does not exist.
file-open-denied = You are not allowed to read the file { $name }.
file-open-unreadable = The file { $name } could not be read: { $detail }.
file-open-not-project = The file { $name } is not an Asteva Rulka project.
file-open-unsupported = The project { $name } was saved in a format this version cannot open: { $detail }.
file-open-too-large = The project { $name } is too large to open: { $detail }.
file-open-damaged = The project { $name } is damaged and cannot be opened: { $detail }.
file-open-warnings = Warnings while opening the project: { $count }
file-open-warnings-more = …and { $count } more.
file-save-error = The project could not be saved. Your changes are still open.
file-revert-title = Revert to Saved?
file-revert-message = This replaces your current changes with the project saved on disk.
file-revert-confirm = Revert
file-replace = Replace
file-replace-title = Replace Existing Project?
file-replace-message = A project with this filename already exists. Replace it with the current project?

preferences-layout = Action Layout
preferences-layout-help = How the actions panel lists commands: in full, as names, or as icons only.
preferences-xray = Component X-Ray
preferences-xray-help = Show vertices, edges and faces hidden behind surfaces at reduced opacity.
preferences-pivots = Show Pivots
preferences-pivots-help = Draw the local pivot axes of the selected object.
preferences-video-help = Show click ripples and pressed keys, for screen recordings.
preferences-units = Units
preferences-units-help = The unit that measurements and exports use. Changing it does not scale the model.
preferences-mm = Millimeters
preferences-cm = Centimeters
preferences-m = Meters
preferences-in = Inches
preferences-reference = Reference Image
preferences-import = Import Reference Image
preferences-replace = Replace Reference Image
preferences-files = Files
preferences-images = Images
preferences-image-error = The image could not be used as a reference image. Use a PNG, JPEG, TIFF, BMP or GIF file of at most 32 MB, with at most 8192 pixels a side and about 33 million pixels in all.
preferences-visible = Visible
preferences-locked = Locked
preferences-opacity = Opacity
preferences-size = Size
preferences-center = Center
preferences-remove = Remove the reference image
preferences-save-error = The preferences could not be saved.

timeline-new-name = Animation { $index }
timeline-close = Close Animation
timeline-no-clip = No Clip
timeline-new = New Animation Clip
timeline-rename = Rename Animation Clip
timeline-delete-clip = Delete Animation Clip
timeline-delete-title = Delete Animation Clip?
timeline-delete-message = This removes this animation clip from the selected item.
timeline-remove-object = Remove Selected Object Animation
timeline-settings = Clip Settings
timeline-behavior = Channel Behavior
timeline-behavior-help = Extend channels before their first key and after their last key.
timeline-preview-all = Preview All Items
timeline-auto-on = Auto Key On
timeline-auto-off = Auto Key Off
timeline-add-key = Add Transform Key
timeline-create = Create Clip
timeline-ready = Ready to animate { $name }
timeline-first-pose = The first pose is keyed at frame 0; continue at frame 30.
timeline-select-object = Select an object to animate
timeline-then-create = Then create a clip here.
timeline-fps = Frame Rate
timeline-duration = Duration
timeline-frames = frames
timeline-new-keys = New Keys
timeline-pre = Pre
timeline-post = Post
timeline-first = First frame
timeline-prev-key = Previous key
timeline-prev-frame = Previous frame
timeline-play = Play
timeline-pause = Pause
timeline-stop = Stop
timeline-next-frame = Next frame
timeline-next-key = Next key
timeline-last = Last frame
timeline-frame = Animation frame
timeline-frame-label = Frame
timeline-frame-summary = { $frame }/{ $end }
timeline-key-help = { $channel } key at frame { $frame }. Drag to move.
timeline-select-key = Select Key
timeline-remove-selection = Remove from Selection
timeline-add-selection = Add to Selection
timeline-cut = Cut Keys
timeline-copy = Copy Keys
timeline-paste = Paste Keys
timeline-delete-keys = Delete Keys
timeline-pose-position = P X{ $x } Y{ $y } Z{ $z }
timeline-pose-rotation = R X{ $x }° Y{ $y }° Z{ $z }°
timeline-pose-scale = S X{ $x } Y{ $y } Z{ $z }
timeline-current-pose = Current Pose
timeline-object = object
timeline-single-key = { $name } · { $channel } Key
timeline-no-selection = No keys selected
timeline-key-count = { $name } · { $count } Keys
timeline-earlier = Move selected keys one frame earlier
timeline-later = Move selected keys one frame later
timeline-select-frame = Select all transform keys for this object at the current frame
timeline-select-all = Select all transform keys for this object
timeline-clear-selection = Clear Key Selection
timeline-position = Position
timeline-rotation = Rotation
timeline-scale = Scale
timeline-constant = Constant
timeline-repeat = Repeat
timeline-oscillate = Oscillate
timeline-offset-repeat = Offset Repeat
timeline-stepped = Stepped
timeline-linear = Linear
timeline-ease-in = Ease In
timeline-ease-out = Ease Out
timeline-ease-in-out = Ease In/Out

export-title = Export
export-obj-texture = Export OBJ Texture Bundle
export-obj-colors = Export OBJ Vertex Colors
export-usdz = Export USDZ Scene
export-stl = Export STL Geometry
export-glb = Export GLB Scene
export-viewport-png = Export Viewport PNG
export-all-items = All Items
export-error-size = The export exceeds the supported size.
export-error-geometry = The scene contains invalid geometry.
export-error-image = The texture image could not be encoded.
export-error-write = The exported file could not be written.
export-error-png = The viewport image could not be rendered.
export-error-empty = There is nothing to export: no visible object has a face to write.
export-paint-reduced = Exported with coarser paint: the texture holds fewer texels per paint cell to stay within 8192 by 8192.
export-paint-material-colours = Exported with one colour per face: the scene is too large for a painted texture.
export-pivot = Pivot
export-paint = AstevaRulka Paint
export-file-png = PNG
export-file-obj = OBJ Model
export-file-usdz = USDZ Scene
export-file-stl = STL Model
export-file-glb = GLB Scene

svg-import = Import SVG
svg-title = Import SVG as Solid
svg-width = Width
svg-depth = Extrusion Depth
svg-quality = Curve Quality
svg-combine = Combine paths into one object
svg-outline-note = Filled paths, shapes, transforms, holes, and solid colors are supported. Convert text and strokes to outlines first.
svg-import-solid = Import Solid
svg-fill = Fill
svg-file = SVG Image
svg-error-document = The SVG document could not be parsed.
svg-error-empty = The SVG does not contain any supported filled geometry. Convert text and strokes to outlines first.
svg-error-dimensions = The SVG geometry has no usable width or height.
svg-error-size = The SVG exceeds the supported size.
svg-error-complex = The SVG shape { $name } is too complex to fill.
svg-error-depth = The SVG nests its elements deeper than the supported 256 levels.
svg-warnings = SVG imported with warnings:
svg-warning-text = SVG text is not supported; convert text to outlines before importing.
svg-warning-linked = Linked SVG elements and embedded images are not supported.
svg-warning-clipping = SVG clipping, masks, and filters are not supported.
svg-warning-strokes = SVG strokes are ignored; convert strokes to filled outlines before importing.
svg-warning-color = SVG gradients, patterns, and unsupported colors are ignored.
svg-warning-gradient = SVG gradients are approximated with representative solid colors.
svg-warning-watertight = Filled SVG paths left out because they could not be converted into watertight geometry: { $count }
svg-warning-complex = Filled SVG paths left out because they are too complex to fill, such as { $name }.
svg-warning-small = Filled SVG paths left out, wholly or in part, because they are too small beside the whole drawing: { $count }
svg-shape = SVG Shape
svg-status-combined = Imported SVG: { $count } paths combined into one object.
svg-status-created =
    { $count ->
        [one] Imported SVG: { $count } object created.
       *[other] Imported SVG: { $count } objects created.
    }

csg-needs-two-objects = CSG Subtract needs exactly two selected objects.
csg-missing-objects = CSG Subtract selection no longer matches scene objects.
csg-needs-visible-objects = CSG Subtract needs visible target and cutter objects.
csg-subtraction-rejected = Mesh boolean subtraction was rejected: the target's or the cutter's parents cannot be followed (a parent is missing or scaled to zero). Fix their parents, then subtract again.
csg-cutter-not-closed = The cutter is not closed: it has open edges or faces that leave a gap. Close it, then subtract again.
csg-cutter-inside-out = The cutter is inside out: its faces point inward. Flip its normals, then subtract again.
csg-cutter-self-intersecting = The cutter passes through itself. Separate or join its overlapping parts, then subtract again.
csg-target-not-closed = The target is not closed: it has open edges or faces that leave a gap. Close it, then subtract again.
csg-target-inside-out = The target is inside out: its faces point inward. Flip its normals, then subtract again.
csg-target-self-intersecting = The target passes through itself. Separate or join its overlapping parts, then subtract again.
csg-cutter-misses-target = The cutter does not reach into the target: it lies outside it or only touches its surface. Move it so that the two overlap, then subtract again.
csg-result-not-solid = The result would be pieces that meet only along edges or at points, which is no closed solid. Move or resize the cutter a little, then subtract again.
csg-result-too-fine = The result would have parts too small to keep: corners that fall onto one another. Move or resize the cutter a little, then subtract again.
csg-subtraction-committed = CSG Subtract committed: { $added } faces added, { $removed } faces removed.
csg-target-cutter = Target: { $target } · Cutter: { $cutter }
csg-preview-result = Preview Result

library-title = Project Database
library-metadata = Metadata
library-library = Library
library-project-title = Project Title
library-author = Author
library-tags = Tags
library-summary = Summary
library-created = Created
library-modified = Modified
library-update-metadata = Update Metadata
library-upload = Upload
library-load = Load
library-merge = Merge
library-delete = Delete
library-delete-confirm = Remove this public project and its files?
library-cancel = Cancel
library-search = Search
library-refresh = Refresh
library-empty = No matching public projects.
library-previous = Previous
library-next = Next
library-license = Asset license / usage terms
library-public-consent = I have the rights to publish this project and its included assets for anyone to download under these terms.
library-sign-in-note = Sign in to upload. Browsing and downloading need no account.
library-sign-out = Sign Out
library-signed-in = Signed in for publishing
library-published = Project published.
library-deleted = Project removed.
library-incomplete = Incomplete or withdrawn upload. Delete it to release its storage reservation.
library-not-configured = The public library is not configured in this build.
library-network-error = The public library could not be reached. Try again later.
library-auth-error = Sign-in expired or could not be completed. Sign in again.
library-permission-error = This action was denied. Sign in to upload; only the owner can change or delete a project.
library-quota-error = The upload exceeds a file, publisher, or library limit.
library-out-of-space-error = The public library is out of space. Try again later.
library-invalid-error = The downloaded project or response is invalid or exceeds supported limits.
library-busy-error = The public library is busy. Try again in { $seconds } s.
library-too-slow-error = The connection is too slow for the public library, which needs a transfer to move at least 8 KB (8,192 bytes) a second. Try again on a faster link.
library-refused-error = The public library refused the request.
library-server-said = The library says: { $message }
library-cancelled = Operation cancelled. Refresh the library to check an interrupted upload.
library-object = Object
library-material = Material
library-layer = Layer
library-signed-out = Signed out.
library-signed-out-locally = Signed out on this computer; the public library could not be reached to end the session there.
library-sign-in-google = Sign in with Google
library-sign-in-github = Sign in with GitHub
library-browser-success = You are signed in to Asteva: Rulka. You can close this tab and return to the app.
library-dismiss-status = Dismiss
library-update-upload = Update Existing Upload
library-upload-as-new = Upload as New Project

android-platform-pending = This feature is not available on this platform yet.
android-document-working = Working on the document…
android-document-saved = Document saved.
android-document-recovered = Unsaved changes from the last session were recovered.
android-recovery-error = Unsaved changes from the last session could not be recovered.

shortcut-collapse-center = Collapse to Center
shortcut-collapse-center-help = Collapse selected vertices to their center, independently of the Merge to Center setting.

trace-preview-title = Path Tracing
trace-preview-help = Reflections, refraction and indirect lighting.
trace-preview-workflow = 1. Turn on the studio renderer. 2. Open Renderer Options and switch on Path Tracing. 3. Keep the view still while samples build up; the viewport info shows the progress. 4. For a still image at a fixed size, set Samples per pixel, Width and Height, then press Render Image and save the result as a PNG.
trace-preview-notes = The preview starts noisy and clears as samples add up; moving the camera or changing the scene starts it again. It needs the studio renderer. Large renders with many samples take a while: Cancel stops one, and the samples completed so far can still be saved.
trace-progress-title = Path Trace
trace-progress-preparing = Preparing…
trace-progress-unavailable = Unavailable
trace-progress-value = { $samples }/{ $target } spp · { $percent }%
trace-samples = Samples per pixel
trace-width = Width
trace-height = Height
trace-render-image = Render Image
trace-render-help = Render a fixed scene and camera at this resolution.
trace-render-error = Unable to render this image. Try a smaller resolution.
trace-render-ready = Render ready
trace-render-stopped = Stopped — completed samples can be saved.
trace-render-cancel = Cancel
trace-save-png = Save PNG…
trace-render-close = Close
trace-save-error = The rendered image could not be saved.

# Command titles and descriptions, by command name.
action-transform-title = Transform
action-transform-description = Move, size, or rotate the selection with one gizmo.

action-move-title = Transform
action-move-description = Move, size, or rotate the selection with one gizmo.

action-offset-title = Offset
action-offset-description = Move selected objects or components an exact distance along X, Y, or Z.

action-size-title = Size
action-size-description = Resize blocks or faces using grid-snapped handles.

action-resize-title = Size
action-resize-description = Resize blocks or faces using grid-snapped handles.

action-rotate-title = Rotate
action-rotate-description = Rotate selected objects around X, Y, and Z.

action-flatten-title = Flatten
action-flatten-description = Project selected vertices, edges, faces, or objects onto a flat plane.

action-lathe-title = Lathe
action-lathe-description = Draw a profile and revolve it into an object.

action-bevel-title = Bevel
action-bevel-description = Chamfer selected objects, edges, or faces.

action-array-title = Array
action-array-description = Create offset or radial copies of selected objects or faces.

action-duplicate-title = Duplicate
action-duplicate-description = Duplicate selected objects or faces.

action-subdivide-title = Subdivide
action-subdivide-description = Split selected objects into smaller editable faces.

action-subdivisionPreview-title = Sub-D
action-subdivisionPreview-description = Choose smooth subdivision preview levels on selected objects.

action-join-title = Join
action-join-description = Join selected objects into one mesh.

action-csgSubtract-title = CSG Subtract
action-csgSubtract-description = Subtract the other selected object from the active object.

action-weld-title = Weld
action-weld-description = Merge vertices that are on the same position.

action-weldVertices-title = Weld
action-weldVertices-description = Merge vertices that are on the same position.

action-remove-degenerates-title = Remove Degenerates
action-remove-degenerates-description = Delete faces with repeated or collapsed geometry.

action-removeDegenerateFaces-title = Remove Degenerates
action-removeDegenerateFaces-description = Delete faces with repeated or collapsed geometry.

action-fill-holes-title = Fill Holes
action-fill-holes-description = Fill simple open boundary loops.

action-fillHoles-title = Fill Holes
action-fillHoles-description = Fill simple open boundary loops.

action-cleanup-mesh-title = Cleanup Mesh
action-cleanup-mesh-description = Weld overlaps, remove degenerates, and recalculate normals.

action-cleanupMesh-title = Cleanup Mesh
action-cleanupMesh-description = Weld overlaps, remove degenerates, and recalculate normals.

action-mirrorX-title = Mirror X
action-mirrorX-description = Mirror selected object meshes across local X.

action-mirrorY-title = Mirror Y
action-mirrorY-description = Mirror selected object meshes across local Y.

action-mirrorZ-title = Mirror Z
action-mirrorZ-description = Mirror selected object meshes across local Z.

action-symmetrizeX-title = Sym +X
action-symmetrizeX-description = Keep local +X and mirror it across X.

action-symmetrizeNegativeX-title = Sym -X
action-symmetrizeNegativeX-description = Keep local -X and mirror it across X.

action-symmetrizeY-title = Sym +Y
action-symmetrizeY-description = Keep local +Y and mirror it across Y.

action-symmetrizeNegativeY-title = Sym -Y
action-symmetrizeNegativeY-description = Keep local -Y and mirror it across Y.

action-symmetrizeZ-title = Sym +Z
action-symmetrizeZ-description = Keep local +Z and mirror it across Z.

action-symmetrizeNegativeZ-title = Sym -Z
action-symmetrizeNegativeZ-description = Keep local -Z and mirror it across Z.

action-recalculate-normals-title = Recalculate Normals
action-recalculate-normals-description = Orient selected object faces outward.

action-recalculateNormals-title = Recalculate Normals
action-recalculateNormals-description = Orient selected object faces outward.

action-delete-title = Delete
action-delete-description = Delete the current selection.

action-ruler-title = Ruler
action-ruler-description = Measure the distance between two selected vertices.

action-rotateX90-title = Rotate X 90
action-rotateX90-description = Rotate selected objects around X.

action-rotateY90-title = Rotate Y 90
action-rotateY90-description = Rotate selected objects around Y.

action-rotateZ90-title = Rotate Z 90
action-rotateZ90-description = Rotate selected objects around Z.

# Help mode: the window’s own texts, then title, summary, workflow and notes of every topic.
help-title = Help
help-hide = Exit Help Mode
help-summary-heading = What it does
help-workflow-heading = Workflow use
help-notes-heading = Notes

help-action-alignToFace-title = Align to Face
help-action-alignToFace-summary = Moves a group of selected faces so that it sits flush against another face, like placing a part onto a surface. The geometry moves rigidly; nothing is reshaped.
help-action-alignToFace-workflow = 1. In face mode, select the faces to move, and click the face that should touch the destination last so that it becomes the active face. 2. Start Align to Face from the actions panel. 3. Click an unselected face in the viewport: the active face lands on it, centered and facing it.
help-action-alignToFace-notes = Only the positions of the selected faces change, so the faces around them may stretch. The whole move is one undo step. The destination must be a face that is not selected.

help-action-applyMaterial-title = Apply Material
help-action-applyMaterial-summary = Paints the active material onto the selected faces, or onto every face of the selected objects.
help-action-applyMaterial-workflow = 1. Choose a material in the paint panel or the material library. 2. Select faces in face or paint mode, or whole objects in object mode. 3. Press Apply Material, or Shift+M.
help-action-applyMaterial-notes = The material replaces any earlier material of those faces; brush paint on them stays until you clear it. Use Clear Material to go back to the object’s own look.

help-action-arc-title = Arc
help-action-arc-summary = Bends a selected face into a segmented arch, as for doorways, tunnels and rounded tops.
help-action-arc-workflow = 1. In face mode, select one face. 2. Start Arc from the actions panel. 3. Pick the direction of the bend, then set the height and the number of segments, or drag the handle in the viewport. 4. Press Apply Arc.
help-action-arc-notes = The preview in the viewport shows the result before you apply it. More segments give a smoother curve and more faces. Escape while dragging the handle restores the height you started with.

help-action-array-title = Array
help-action-array-summary = Makes evenly spaced copies of the selected objects or faces, in a row (Offset) or around an axis (Radial).
help-action-array-workflow = 1. Select objects, or faces in face mode. 2. Start Array from the actions panel. 3. Set the count, choose Offset and the step along X, Y and Z, or Radial with an axis, a center and an angle. 4. Check the preview and press Apply Array.
help-action-array-notes = Every copy becomes an object of its own, gathered under a new group on a new layer named Array, so the copies stay editable. The originals are not changed.

help-action-bevel-title = Bevel
help-action-bevel-summary = Cuts off sharp edges and corners with a chamfer: on whole objects, on selected edges or on selected faces.
help-action-bevel-workflow = 1. Select objects, edges or faces. 2. Start Bevel (key -). 3. Set the amount and the number of segments, or drag the two handles in the viewport. 4. Press Apply Bevel.
help-action-bevel-notes = One segment gives a flat chamfer; more segments round the edge off. Edge bevels work on edge chains, shared corners and complete face boundaries; for a partial loop, select an edge chain or the whole face boundary. If the geometry cannot be bevelled cleanly, nothing changes and a message explains why.

help-action-bridge-title = Bridge
help-action-bridge-summary = Joins two selected edges, or two matching face loops, with a strip of new faces.
help-action-bridge-workflow = 1. On one object, select two edges, or two face loops with the same number of edges. 2. Press N or choose Bridge. 3. Check the new faces; undo if the strip twisted.
help-action-bridge-notes = Bridging face loops opens them and connects the openings, which is how tubes and handles are made. Both parts must belong to the same object; use Join first if they do not.

help-action-circlify-title = Circlify
help-action-circlify-summary = Rounds a selected loop of vertices or edges, or the outline of a face region, into a circle.
help-action-circlify-workflow = 1. Select a loop of vertices or edges, or a region of faces. 2. Start Circlify. 3. Set the influence, and choose whether to preserve the surface and space the points evenly. 4. Press Apply Circlify.
help-action-circlify-notes = An influence below 1 moves the points only part of the way, which is useful for softening a shape. Preserve Surface keeps the circle on the surrounding surface instead of a flat plane.

help-action-cleanupMesh-title = Cleanup Mesh
help-action-cleanupMesh-summary = Tidies the selected objects in one step: welds overlapping vertices, removes degenerate faces and points every face outward.
help-action-cleanupMesh-workflow = 1. In object mode, select the objects to repair. 2. Choose Cleanup Mesh, or press ~. 3. Check the result in the viewport.
help-action-cleanupMesh-notes = Run it after imports, booleans or heavy editing. It combines Weld, Remove Degenerates and Recalculate Normals; use those one by one when you need finer control.

help-action-clearAppearance-title = Clear All
help-action-clearAppearance-summary = Removes both the material overrides and the brush paint from the selected faces or objects.
help-action-clearAppearance-workflow = 1. Select faces, or objects in object mode. 2. Press Clear All in the paint panel, or Shift+A.
help-action-clearAppearance-notes = The faces return to the plain look of their object. Use Clear Material or Clear Paint to remove only one of the two.

help-action-clearMaterial-title = Clear Material
help-action-clearMaterial-summary = Removes the face material overrides from the selection, keeping any brush paint.
help-action-clearMaterial-workflow = 1. Select faces, or objects in object mode. 2. Press Clear Material in the paint panel, or Shift+C.
help-action-clearMaterial-notes = Only the material assignment is removed; the material itself stays in the library for later use.

help-action-clearPaint-title = Clear Paint
help-action-clearPaint-summary = Removes the brush paint from the selected faces or objects, keeping their materials.
help-action-clearPaint-workflow = 1. Select faces, or objects in object mode. 2. Press Clear Paint in the paint panel, or Shift+P.
help-action-clearPaint-notes = Only paint strokes are removed. To repaint part of a face, paint over it with the brush instead.

help-action-connect-title = Connect
help-action-connect-summary = Creates an edge between two selected vertices, splitting the face they share.
help-action-connect-workflow = 1. In vertex mode, select two vertices of the same face. 2. Press 8 or choose Connect.
help-action-connect-notes = Both vertices must lie on one face of one object. Use it to add loops by hand or to turn a quad into two triangles along a chosen diagonal.

help-action-copyUV-title = Copy UV
help-action-copyUV-summary = Copies the UV layout of the first selected face so that it can be pasted onto other faces.
help-action-copyUV-workflow = 1. Select the face whose UVs you want to reuse. 2. Choose Copy UV. 3. Select the target faces and choose Paste UV.
help-action-copyUV-notes = Copying changes nothing in the project and is not an undo step. The copied UVs stay available until you copy again.

help-action-createBox-title = Create Box
help-action-createBox-summary = Adds a new box to the scene and selects it.
help-action-createBox-workflow = 1. Click Create Box in the toolbar. 2. Move, size or rotate the new box with the gizmo. 3. Switch to vertex, edge or face mode to shape it further.
help-action-createBox-notes = New objects get a name that no other object uses, such as Box 2. The box is the usual starting point for box modelling.

help-action-createCylinder-title = Create Cylinder
help-action-createCylinder-summary = Adds a cylinder with the project’s cylinder resolution and selects it.
help-action-createCylinder-workflow = 1. Click Create Cylinder in the toolbar, or press V. 2. To change the resolution first, open the arrow menu beside the button and choose a segment count. 3. Place the cylinder with the gizmo.
help-action-createCylinder-notes = The segment count is remembered for the next cylinder. More segments make a rounder cylinder but a heavier mesh.

help-action-createSphere-title = Create Sphere
help-action-createSphere-summary = Adds a sphere with the project’s sphere resolution and selects it.
help-action-createSphere-workflow = 1. Click Create Sphere in the toolbar, or press Shift+O. 2. To change the resolution, choose a segment count in the button’s menu first. 3. Place the sphere with the gizmo.
help-action-createSphere-notes = For a very smooth look with few faces, keep the resolution low and use a subdivision preview level instead.

help-action-csgSubtract-title = CSG Subtract
help-action-csgSubtract-summary = Cuts the shape of one object out of another, as a boolean difference: the other selected object is subtracted from the active one.
help-action-csgSubtract-workflow = 1. In object mode, select the object to cut and the cutter. 2. Make the object to cut active, or check the Target and Cutter caption. 3. Turn on Preview Result to see the cut. 4. Choose CSG Subtract.
help-action-csgSubtract-notes = Both objects must be visible and should be closed meshes; open or intersecting geometry may be rejected. The cutter is used up: the step removes it, and Undo brings it back. The cut object keeps its place, with its transform reset and its pivot at the origin. The message tells how many faces were added and removed.

help-action-cut-title = Knife
help-action-cut-summary = Cuts new edges into the selected face along points that you place.
help-action-cut-workflow = 1. In face mode, select one face. 2. Start the Knife tool. 3. Click on the face to place knife points; drag a point to adjust it, or use Remove Last Point. 4. Press Apply Cut, or Stop to leave without cutting.
help-action-cut-notes = The cut divides the face along the points. Combine it with Cut Through to make an opening through the object.

help-action-cutThrough-title = Cut Through
help-action-cutThrough-summary = Turns the selected cut face into an opening that runs right through the object, joining it to the opposite side with tunnel faces.
help-action-cutThrough-workflow = 1. Cut the outline of the opening into a face with the Knife or Inset tool. 2. Select that inner face in face mode. 3. Choose Cut Through.
help-action-cutThrough-notes = Exactly one face must be selected. The opposite side must be reachable straight through the object; complex or crossing cuts may not resolve, and then nothing changes. The new tunnel faces are selected afterwards.

help-action-delete-title = Delete
help-action-delete-summary = Deletes the current selection: the selected faces in face mode, or whole objects together with their children in object mode.
help-action-delete-workflow = 1. Select what you want to remove. 2. Choose Delete in the actions panel or the quick commands.
help-action-delete-notes = Deleting faces leaves holes; use Fill Holes to close them again. Deleting an object also deletes the objects parented to it. Undo brings everything back.

help-action-duplicate-title = Duplicate
help-action-duplicate-summary = Copies the selected objects, or copies the selected faces into new objects.
help-action-duplicate-workflow = 1. Select objects in object mode, or faces in face mode. 2. Choose Duplicate. 3. Move the copy away with the gizmo.
help-action-duplicate-notes = Copies keep their materials, UVs, layer, parent and display settings. The copy is placed exactly on the original, so it is easy to miss until you move it.

help-action-edgeSlide-title = Edge Slide
help-action-edgeSlide-summary = Slides the selected edges along the faces beside them without changing the shape’s outline.
help-action-edgeSlide-workflow = 1. In edge mode, select an edge or an edge loop. 2. Start Edge Slide. 3. Set the amount between -1 and 1. 4. Press Apply Edge Slide.
help-action-edgeSlide-notes = The amount is a fraction of the distance to the neighboring edges, so the edges never leave the surface. Use it to tighten or loosen loops before adding a subdivision preview.

help-action-extrude-title = Extrude
help-action-extrude-summary = Pulls new geometry out of the selected faces or edges, adding side faces that connect it to the original.
help-action-extrude-workflow = 1. Select faces or edges. 2. Press E or start Extrude. 3. Drag the arrow in the viewport: letting go makes the extrusion. 4. Or type an amount and press Apply Extrude.
help-action-extrude-notes = In face mode, Extrude Each Face moves every face along its own normal instead of extruding the region as a whole. A negative amount pushes inward. Escape during the drag restores the amount you started with. Apply is available again once you change the amount.

help-action-fill-title = Fill
help-action-fill-summary = Creates a new face from selected boundary vertices or edges.
help-action-fill-workflow = 1. Select the vertices or edges around an opening, all on the same object. 2. Press F or choose Fill.
help-action-fill-notes = The selected elements should form one open outline. To close every simple hole of an object at once, use Fill Holes.

help-action-fillHoles-title = Fill Holes
help-action-fillHoles-summary = Closes simple open boundary loops with new faces.
help-action-fillHoles-workflow = 1. Select objects in object mode, or boundary edges in edge mode. 2. Press ? or choose Fill Holes.
help-action-fillHoles-notes = Only simple loops are filled. Use Select Open Edges first to see where the holes are.

help-action-fitUVToFace-title = Fit UV To Face
help-action-fitUVToFace-summary = Lays the UVs of each selected face flat in its own plane and fits them to the full texture square.
help-action-fitUVToFace-workflow = 1. Select faces. 2. Choose Fit UV To Face.
help-action-fitUVToFace-notes = Each face gets the whole texture, which suits tiles, labels and decals. Every face is fitted on its own, so the texture does not flow across edges.

help-action-flatten-title = Flatten
help-action-flatten-summary = Moves the selected points onto one flat plane: the plane that fits them best, or a plane facing X, Y or Z through their center.
help-action-flatten-workflow = 1. Select vertices, edges, faces or objects. 2. Start Flatten (Shift+F). 3. Choose Angle for the best-fit plane, or X, Y or Z. 4. Press Apply Flatten.
help-action-flatten-notes = Angle needs at least three points. Flattening can bend the faces around the selection, so check them afterwards.

help-action-flipNormals-title = Flip Normals
help-action-flipNormals-summary = Reverses the winding of the selected faces, so they face the other way.
help-action-flipNormals-workflow = 1. In face mode, select the faces that point the wrong way. 2. Press Z or choose Flip Normals.
help-action-flipNormals-notes = Turn on the Normals display mode to see which way faces point. To fix a whole object at once, use Recalculate Normals.

help-action-flipU-title = Flip U
help-action-flipU-summary = Mirrors the UVs of the selected faces horizontally, within each face’s own bounds.
help-action-flipU-workflow = 1. Select faces. 2. Choose Flip U, or press Shift+U.
help-action-flipU-notes = Use it when a texture or a painted label reads backwards.

help-action-flipV-title = Flip V
help-action-flipV-summary = Mirrors the UVs of the selected faces vertically, within each face’s own bounds.
help-action-flipV-workflow = 1. Select faces. 2. Choose Flip V, or press Shift+V.
help-action-flipV-notes = Use it when a texture appears upside down.

help-action-freezeSubdivision-title = Freeze Sub-D
help-action-freezeSubdivision-summary = Turns the smooth subdivision preview of the selected objects into real, editable faces.
help-action-freezeSubdivision-workflow = 1. In object mode, select objects that have a subdivision preview level. 2. Choose Freeze Sub-D, or press Freeze Subdivision in the subdivision settings.
help-action-freezeSubdivision-notes = After freezing, the object has many more faces and its preview level goes back to off. Freeze only when you need to edit the smooth shape directly.

help-action-growSelection-title = Grow Selection
help-action-growSelection-summary = Extends the current vertex, edge or face selection by one step to its neighbors.
help-action-growSelection-workflow = 1. Select some vertices, edges or faces. 2. Press + or choose Grow Selection; repeat to grow further.
help-action-growSelection-notes = Shrink Selection (_) takes one step back. The selection changes are not undo steps.

help-action-hideSelectedFaces-title = Hide Faces
help-action-hideSelectedFaces-summary = Hides the selected faces of the selected object, to get them out of the way while you work.
help-action-hideSelectedFaces-workflow = 1. In face mode, select the faces to hide. 2. Choose Hide Faces, or open the visibility popup and choose Hide Selected.
help-action-hideSelectedFaces-notes = Hidden faces stay in the mesh but are not drawn or exported. Unhide Faces brings them back and selects them.

help-action-inset-title = Inset
help-action-inset-summary = Creates a smaller copy of the selected faces inside them, with a ring of new faces around it.
help-action-inset-workflow = 1. In face mode, select faces. 2. Start Inset. 3. Drag the handle or type an amount; choose whether to inset each face on its own. 4. Press Apply Inset.
help-action-inset-notes = The amount is limited to what the faces allow. Inset followed by Extrude is the usual way to add panels, buttons and recesses.

help-action-join-title = Join
help-action-join-summary = Combines the selected objects into one object with one mesh.
help-action-join-workflow = 1. In object mode, select two or more objects. 2. Press ' or choose Join.
help-action-join-notes = The joined parts keep their shape and materials but are no longer separate objects. Use Separate in face mode to split faces off again.

help-action-lathe-title = Lathe
help-action-lathe-summary = Draws a profile on a vertical plane and spins it around the vertical axis into a round object, such as a vase, a bottle or a column.
help-action-lathe-workflow = 1. In object mode, press L or start Lathe. 2. Click in the viewport to place profile points from bottom to top; drag points to adjust them. 3. Set the segments, the profile smoothing and the caps. 4. Press Create Lathe.
help-action-lathe-notes = The tool stays active after creating, so you can draw the next profile at once. Remove Last Point takes back a point; Done leaves the tool.

help-action-loopCut-title = Loop Cut
help-action-loopCut-summary = Cuts a new edge loop across a strip of quads, through the selected edges or faces.
help-action-loopCut-workflow = 1. Select an edge, or adjacent faces, of the strip to cut. 2. Press X or start Loop Cut. 3. Set the position along the strip, and Mirror Cut to add a second loop at the opposite position. 4. Press Apply Loop Cut.
help-action-loopCut-notes = Loop cuts follow quads; a triangle or a pole stops the loop. Extra loops near an edge keep it sharper under a subdivision preview.

help-action-merge-title = Merge
help-action-merge-summary = Merges the selected vertices, edges or faces of each object into one element.
help-action-merge-workflow = 1. Select the vertices, edges or faces to merge. 2. Press G or choose Merge.
help-action-merge-notes = The Merge to Center setting decides where merged vertices end up; Collapse to Center (O) always uses the center.

help-action-mirrorX-title = Mirror X
help-action-mirrorX-summary = Adds a mirrored copy of each selected object’s mesh across its local X axis and welds the seam.
help-action-mirrorX-workflow = 1. Model one half of the object, with the cut side on the X plane. 2. In object mode, select it. 3. Press , or choose Mirror X.
help-action-mirrorX-notes = The result is one mesh with both halves. To keep editing both sides at once, use live symmetry instead.

help-action-mirrorY-title = Mirror Y
help-action-mirrorY-summary = Adds a mirrored copy of each selected object’s mesh across its local Y axis and welds the seam.
help-action-mirrorY-workflow = 1. Model one half with the cut side on the Y plane. 2. Select the object. 3. Press . or choose Mirror Y.
help-action-mirrorY-notes = The result is one mesh with both halves. Symmetrize keeps one side and replaces the other instead of adding to it.

help-action-mirrorZ-title = Mirror Z
help-action-mirrorZ-summary = Adds a mirrored copy of each selected object’s mesh across its local Z axis and welds the seam.
help-action-mirrorZ-workflow = 1. Model one half with the cut side on the Z plane. 2. Select the object. 3. Press / or choose Mirror Z.
help-action-mirrorZ-notes = The result is one mesh with both halves. The mirror origin setting of the symmetry popup decides whether the object’s own plane or the world plane is used.

help-action-move-title = Transform
help-action-move-summary = Moves, resizes and rotates the selection with one gizmo: whole objects in object mode, or vertices, edges and faces in the other modes.
help-action-move-workflow = 1. Select something and press M. 2. Drag an arrow to move along an axis, a square to resize, or a ring to rotate. 3. Use the transform panel to type exact values or to move the origin.
help-action-move-notes = The grid and rotation snap settings set the steps. The axis space and transform center buttons decide the gizmo’s orientation and pivot. A whole drag is one undo step; Escape cancels it.

help-action-offset-title = Offset
help-action-offset-summary = Moves the selection by an exact distance along X, Y or Z.
help-action-offset-workflow = 1. Select objects or components. 2. Start Offset. 3. Choose the axis and type the distance; the viewport previews the move. 4. Press Apply Offset.
help-action-offset-notes = A negative distance moves the other way. Objects move in their parent’s space; components move in world space.

help-action-pasteUV-title = Paste UV
help-action-pasteUV-summary = Gives every selected face with the same number of corners the UVs copied with Copy UV.
help-action-pasteUV-workflow = 1. Copy the UVs of a face with Copy UV. 2. Select the target faces. 3. Choose Paste UV.
help-action-pasteUV-notes = Faces with a different corner count are skipped. Paste UV is available only after something has been copied.

help-action-pushPull-title = Push/Pull
help-action-pushPull-summary = Moves the selected faces along their normal, pushing them in or pulling them out without adding new faces.
help-action-pushPull-workflow = 1. In face mode, select faces. 2. Start Push/Pull. 3. Drag the handle in the viewport: letting go moves the faces. 4. Or type an amount and press Apply Push/Pull.
help-action-pushPull-notes = Unlike Extrude it adds no side faces, so the faces around the selection stretch. Escape during the drag restores the amount you started with. Apply is available again once you change the amount.

help-action-recalculateNormals-title = Recalculate Normals
help-action-recalculateNormals-summary = Points every face of the selected objects outward, fixing faces that were flipped.
help-action-recalculateNormals-workflow = 1. Select objects, or faces in face mode. 2. Press Shift+N or choose Recalculate Normals.
help-action-recalculateNormals-notes = Use it when faces render dark or inside out, after booleans, imports or manual edits. It works best on closed meshes.

help-action-relax-title = Relax
help-action-relax-summary = Evens out the spacing of the selected vertices while keeping the outer boundary in place.
help-action-relax-workflow = 1. Select vertices or faces. 2. Choose Relax; repeat for a stronger effect.
help-action-relax-notes = Relax smooths lumps and uneven grids. It slightly shrinks rounded shapes, so use it in small steps.

help-action-removeDegenerateFaces-title = Remove Degenerates
help-action-removeDegenerateFaces-summary = Deletes faces whose corners repeat or collapse onto a line or a point.
help-action-removeDegenerateFaces-workflow = 1. Select objects, or faces in face mode. 2. Press ! or choose Remove Degenerates.
help-action-removeDegenerateFaces-notes = Degenerate faces cause shading artifacts and failed booleans. Cleanup Mesh also removes them.

help-action-resetUV-title = Reset UV
help-action-resetUV-summary = Resets the UVs of the selected faces to their default layout.
help-action-resetUV-workflow = 1. Select faces. 2. Choose Reset UV.
help-action-resetUV-notes = Use it to start over after experimenting with UV edits on a few faces.

help-action-resize-title = Size
help-action-resize-summary = Resizes the selected objects with grid-snapped handles.
help-action-resize-workflow = 1. In object mode, select objects and press S. 2. Drag a square handle to resize along one axis, or the corner handle to resize uniformly. 3. Type exact values in the transform panel if needed.
help-action-resize-notes = Resizing changes the object’s scale, not its mesh. Use Reset in the transform panel to bake the scale into the mesh.

help-action-rotate-title = Rotate
help-action-rotate-summary = Rotates the selected objects around X, Y and Z with the rotation gizmo.
help-action-rotate-workflow = 1. In object mode, select objects and press R. 2. Drag a ring of the gizmo. 3. Type exact angles in the transform panel if needed.
help-action-rotate-notes = Angles snap to the rotation snap set in the grid settings. For exact quarter turns, use Rotate X 90, Rotate Y 90 and Rotate Z 90.

help-action-rotateUV90-title = Rotate UV 90
help-action-rotateUV90-summary = Turns the UVs of the selected faces a quarter turn counter-clockwise.
help-action-rotateUV90-workflow = 1. Select faces. 2. Choose Rotate UV 90, or press Shift+R; repeat for further quarter turns.
help-action-rotateUV90-notes = The faces turn together around the center of their UVs. Four turns bring them back to the start.

help-action-rotateX90-title = Rotate X 90
help-action-rotateX90-summary = Turns the selected objects a quarter turn around the X axis.
help-action-rotateX90-workflow = 1. In object mode, select objects. 2. Press [ or choose Rotate X 90.
help-action-rotateX90-notes = Four turns bring an object back to exactly where it started.

help-action-rotateY90-title = Rotate Y 90
help-action-rotateY90-summary = Turns the selected objects a quarter turn around the Y axis.
help-action-rotateY90-workflow = 1. In object mode, select objects. 2. Press ] or choose Rotate Y 90.
help-action-rotateY90-notes = Four turns bring an object back to exactly where it started.

help-action-rotateZ90-title = Rotate Z 90
help-action-rotateZ90-summary = Turns the selected objects a quarter turn around the Z axis.
help-action-rotateZ90-workflow = 1. In object mode, select objects. 2. Press \ or choose Rotate Z 90.
help-action-rotateZ90-notes = Four turns bring an object back to exactly where it started.

help-action-ruler-title = Ruler
help-action-ruler-summary = Measures the distance between two selected vertices.
help-action-ruler-workflow = 1. In vertex mode, select exactly two vertices. 2. Press 9 or choose Ruler. 3. Read the distance in the viewport info.
help-action-ruler-notes = The distance is shown in the project unit, set in the preferences. Measuring changes nothing in the project.

help-action-selectBoundary-title = Select Boundary
help-action-selectBoundary-summary = Selects the edges around the selected faces.
help-action-selectBoundary-workflow = 1. In face mode, select a region of faces. 2. Press Ctrl+3 or choose Select Boundary.
help-action-selectBoundary-notes = The selection mode switches to edge mode. Useful for marking UV seams or bevelling the outline of a region.

help-action-selectConnected-title = Select Connected
help-action-selectConnected-summary = Selects everything connected to the current selection: the whole piece of mesh it belongs to.
help-action-selectConnected-workflow = 1. Select one vertex, edge or face of a piece. 2. Press Ctrl+4 or choose Select Connected.
help-action-selectConnected-notes = Handy for picking one part of an object after Join, for example to Separate it again.

help-action-selectCoplanar-title = Select Coplanar
help-action-selectCoplanar-summary = Selects the faces that lie on the same plane as the selected faces.
help-action-selectCoplanar-workflow = 1. In face mode, select a face. 2. Press Ctrl+5 or choose Select Coplanar.
help-action-selectCoplanar-notes = Useful for picking a whole flat side that is made of many faces.

help-action-selectEdgeLoop-title = Select Loop
help-action-selectEdgeLoop-summary = Extends two adjacent vertices, edges or faces into a complete loop around the mesh.
help-action-selectEdgeLoop-workflow = 1. Select two neighboring vertices, edges or faces along the loop you want. 2. Press Ctrl+1 or choose Select Loop.
help-action-selectEdgeLoop-notes = Loops follow quads and stop at triangles, poles and open edges.

help-action-selectEdgeRing-title = Select Edge Ring
help-action-selectEdgeRing-summary = Extends the selected edges across the opposite edges of quads, forming a ring.
help-action-selectEdgeRing-workflow = 1. In edge mode, select an edge. 2. Press Ctrl+2 or choose Select Edge Ring.
help-action-selectEdgeRing-notes = An edge ring is what Loop Cut cuts through, so it previews where a new loop will go.

help-action-selectHardEdges-title = Select Hard Edges
help-action-selectHardEdges-summary = Selects the sharp edges between strongly angled faces.
help-action-selectHardEdges-workflow = 1. Switch to edge mode. 2. Press Ctrl+6 or choose Select Hard Edges.
help-action-selectHardEdges-notes = A good start for bevelling all hard edges at once, or for adding creases.

help-action-selectOpenEdges-title = Select Open Edges
help-action-selectOpenEdges-summary = Selects the naked boundary edges that have a face on one side only.
help-action-selectOpenEdges-workflow = 1. Switch to edge mode. 2. Press Ctrl+7 or choose Select Open Edges.
help-action-selectOpenEdges-notes = Open edges show where a mesh has holes. Fill Holes or Fill can close them.

help-action-separate-title = Separate
help-action-separate-summary = Moves the selected faces out of their object into a new object.
help-action-separate-workflow = 1. In face mode, select faces of one object. 2. Choose Separate from the quick commands or the actions panel.
help-action-separate-notes = Exactly one object must be selected. The new object keeps the faces’ materials and UVs and takes the original’s place, layer and parent.

help-action-shrinkSelection-title = Shrink Selection
help-action-shrinkSelection-summary = Removes one step of elements from the edge of the current selection.
help-action-shrinkSelection-workflow = 1. Select vertices, edges or faces. 2. Press _ or choose Shrink Selection.
help-action-shrinkSelection-notes = The opposite of Grow Selection.

help-action-solidify-title = Solidify
help-action-solidify-summary = Gives selected faces or objects a thickness, turning a surface into a solid shell.
help-action-solidify-workflow = 1. Select objects, or faces in face mode. 2. Start Solidify. 3. Drag the arrow or type a thickness; turn on Inward to grow the shell inside. 4. Press Apply Solidify.
help-action-solidify-notes = The thickness is shown in the project unit. Solidify suits thin parts such as cloth, leaves, panels and cups.

help-action-splitEdge-title = Split Edge
help-action-splitEdge-summary = Inserts a new vertex in the middle of each selected edge.
help-action-splitEdge-workflow = 1. In edge mode, select edges. 2. Press J or choose Split Edge.
help-action-splitEdge-notes = Splitting adds detail where you need it; connect the new vertices with Connect to divide faces.

help-action-subdivide-title = Subdivide
help-action-subdivide-summary = Splits the selected objects or faces into smaller faces that you can edit.
help-action-subdivide-workflow = 1. Select objects, or faces in face mode. 2. Press K or choose Subdivide.
help-action-subdivide-notes = Unlike the subdivision preview, Subdivide changes the mesh itself and keeps its shape. Each step multiplies the face count, so subdivide only where you need detail.

help-action-subdivisionPreview-title = Sub-D
help-action-subdivisionPreview-summary = Shows the selected objects smoothed by subdivision without changing their mesh, with levels 0 to 3.
help-action-subdivisionPreview-workflow = 1. Select objects. 2. Click the Sub-D button in the toolbar to switch the preview on or off, or press Shift+S. 3. Choose a level in the subdivision settings; set edge creases to keep edges sharp.
help-action-subdivisionPreview-notes = You keep editing the simple cage mesh while the smooth result is shown. STL and OBJ Vertex Colors exports write the smooth result; GLB, USDZ and OBJ exports write the cage. Freeze Sub-D turns the preview into real faces.

help-action-symmetrizeNegativeX-title = Sym -X
help-action-symmetrizeNegativeX-summary = Keeps the -X half of each selected mesh and mirrors it over the +X half.
help-action-symmetrizeNegativeX-workflow = 1. Shape the -X side the way you want. 2. Select the object or its components. 3. Choose Sym -X in the symmetry popup.
help-action-symmetrizeNegativeX-notes = The +X side is replaced. The mirror origin setting decides whether the object’s plane or the world plane is used.

help-action-symmetrizeNegativeY-title = Sym -Y
help-action-symmetrizeNegativeY-summary = Keeps the -Y half of each selected mesh and mirrors it over the +Y half.
help-action-symmetrizeNegativeY-workflow = 1. Shape the -Y side the way you want. 2. Select the object or its components. 3. Choose Sym -Y in the symmetry popup.
help-action-symmetrizeNegativeY-notes = The +Y side is replaced. The mirror origin setting decides whether the object’s plane or the world plane is used.

help-action-symmetrizeNegativeZ-title = Sym -Z
help-action-symmetrizeNegativeZ-summary = Keeps the -Z half of each selected mesh and mirrors it over the +Z half.
help-action-symmetrizeNegativeZ-workflow = 1. Shape the -Z side the way you want. 2. Select the object or its components. 3. Choose Sym -Z in the symmetry popup.
help-action-symmetrizeNegativeZ-notes = The +Z side is replaced. The mirror origin setting decides whether the object’s plane or the world plane is used.

help-action-symmetrizeX-title = Sym +X
help-action-symmetrizeX-summary = Keeps the +X half of each selected mesh and mirrors it over the -X half.
help-action-symmetrizeX-workflow = 1. Shape the +X side the way you want. 2. Select the object or its components. 3. Choose Sym +X in the symmetry popup.
help-action-symmetrizeX-notes = The -X side is replaced. Use it to repair a model whose halves drifted apart.

help-action-symmetrizeY-title = Sym +Y
help-action-symmetrizeY-summary = Keeps the +Y half of each selected mesh and mirrors it over the -Y half.
help-action-symmetrizeY-workflow = 1. Shape the +Y side the way you want. 2. Select the object or its components. 3. Choose Sym +Y in the symmetry popup.
help-action-symmetrizeY-notes = The -Y side is replaced. Use it to repair a model whose halves drifted apart.

help-action-symmetrizeZ-title = Sym +Z
help-action-symmetrizeZ-summary = Keeps the +Z half of each selected mesh and mirrors it over the -Z half.
help-action-symmetrizeZ-workflow = 1. Shape the +Z side the way you want. 2. Select the object or its components. 3. Choose Sym +Z in the symmetry popup.
help-action-symmetrizeZ-notes = The -Z side is replaced. Use it to repair a model whose halves drifted apart.

help-action-triangulate-title = Triangulate
help-action-triangulate-summary = Splits the selected faces into triangles.
help-action-triangulate-workflow = 1. In face mode, select faces. 2. Press Y or choose Triangulate.
help-action-triangulate-notes = Triangles are needed by some game engines and printers, but quads are easier to edit; triangulate as one of the last steps.

help-action-unhideFaces-title = Unhide Faces
help-action-unhideFaces-summary = Shows again the faces that were hidden on the selected objects and selects them.
help-action-unhideFaces-workflow = 1. In face mode, select the object with hidden faces. 2. Choose Unhide Faces, or open the visibility popup and choose Reveal All.
help-action-unhideFaces-notes = The returned faces become the face selection, so you can work on them at once.

help-action-weldVertices-title = Weld
help-action-weldVertices-summary = Merges vertices that sit at the same position into one.
help-action-weldVertices-workflow = 1. Select objects, or vertices in vertex mode. 2. Press W or choose Weld.
help-action-weldVertices-notes = Weld closes invisible seams left by mirroring, duplicating or importing. Vertices that are merely close, not at the same position, are left alone.

help-action-createCapsule-title = Create Capsule
help-action-createCapsule-summary = Adds a quad capsule with the project’s capsule resolution and selects it.
help-action-createCapsule-workflow = 1. Click Create Capsule in the toolbar, or press Shift+K. 2. To change the resolution, choose a segment count in the button’s menu first. 3. Place the capsule with the gizmo.
help-action-createCapsule-notes = A capsule is a cylinder with rounded ends, made of quads, which subdivides cleanly.

help-action-createTorus-title = Create Torus
help-action-createTorus-summary = Adds a quad torus with the project’s torus resolution and thickness and selects it.
help-action-createTorus-workflow = 1. Click Create Torus in the toolbar, or press Shift+T. 2. In the button’s menu, choose the segment count and the thickness first. 3. Place the torus with the gizmo.
help-action-createTorus-notes = The thickness is the size of the ring’s tube relative to the whole torus.

help-helpMode-title = Help Mode
help-helpMode-summary = While help mode is on, clicking a control explains it here instead of using it. Nothing in your project changes while you explore.
help-helpMode-workflow = 1. Click any button, panel, menu entry or viewport control to read what it does, how to use it and what to watch for. 2. Scroll this window for longer texts. 3. Click the help button in the toolbar again to leave help mode.
help-helpMode-notes = Panels that are explained as a whole show their help wherever you click on them. Keyboard shortcuts for modelling are off while help mode is on; file, undo and redo keys still work.

help-editMode-title = Edit Mode
help-editMode-summary = Edit mode works on the parts of a mesh: its vertices, edges and faces. Object mode works on whole objects.
help-editMode-workflow = 1. Select an object. 2. Press 1, 2 or 3 for vertex, edge or face mode, or 4 to go back to object mode; Space cycles through them. 3. Select elements and use the tools of the actions panel on them.
help-editMode-notes = The available tools change with the mode; the actions panel only lists what fits the current selection. Tab switches the studio renderer on and off.

help-snapGrid-title = Grid and Snapping
help-snapGrid-summary = Sets the size of the grid steps that moves snap to and the angle step for rotations, and shows or hides the grid.
help-snapGrid-workflow = 1. Click the grid button in the toolbar. 2. Choose a grid subdivision: 1/4 means four steps per unit. 3. Choose a rotation snap, or step it with the minus and plus buttons.
help-snapGrid-notes = The toolbar button shows the current grid step and angle. Finer steps give more control; coarser steps keep models tidy and aligned.

help-preferences-title = Preferences
help-preferences-summary = Settings of the program and of this project: interface animations, the action layout, viewport overlays, units and the reference image.
help-preferences-workflow = 1. Click the preferences button in the toolbar. 2. Switch the options on or off; they apply at once. 3. Under Reference Image, import a picture to model against, then set its opacity, size and position.
help-preferences-notes = Interface settings are saved for you on this computer. The unit and the reference image belong to the project and are saved with it.

help-exportShare-title = Import and Export
help-exportShare-summary = Brings SVG drawings in as solid objects and exports the scene as OBJ, STL, GLB or USDZ, or the viewport as a PNG image.
help-exportShare-workflow = 1. Click the import and export button in the toolbar. 2. Choose Import SVG to turn a drawing into extruded solids, or one of the export formats. 3. Pick a file name in the dialog.
help-exportShare-notes = OBJ with texture exports materials and paint as a texture; OBJ vertex colors bakes colors into the vertices; STL holds geometry only, for 3D printing; GLB and USDZ keep materials, hierarchy and animation for other apps and AR.

help-projectDatabase-title = Project Database
help-projectDatabase-summary = The online project library: edit the public details of this project, publish it, and browse, load or merge projects that others have shared.
help-projectDatabase-workflow = 1. Click the database button in the toolbar. 2. Under Metadata, fill in the title, author, tags and summary, then Update Metadata. 3. Sign in, add the license terms, confirm your rights and upload. 4. Under Library, search and Load or Merge a project.
help-projectDatabase-notes = Browsing and downloading need no account; uploading does. Load replaces the open project, while Merge adds the downloaded objects to it. Only the owner can delete a published project.

help-projection-title = Projection
help-projection-summary = Switches the viewport between perspective, where far things look smaller, and isometric, where sizes do not change with distance.
help-projection-workflow = 1. Click the projection button in the viewport controls. 2. Use isometric with the view cube to look straight along an axis for precise alignment.
help-projection-notes = Choosing a standard view from the view cube also switches to isometric. The projection only affects the view, not the model.

help-gizmo-title = Transform Gizmo
help-gizmo-summary = Shows or hides the on-screen handles for moving, resizing and rotating the selection.
help-gizmo-workflow = 1. Click the gizmo button in the viewport controls. 2. With the gizmo shown, drag its arrows, squares and rings to transform the selection.
help-gizmo-notes = Tool handles such as the extrude arrow also depend on this switch. Hide the gizmo when it covers what you want to click.

help-viewLock-title = Lock View
help-viewLock-summary = Locks the viewport camera so that dragging in the viewport does not orbit or pan the view.
help-viewLock-workflow = 1. Click Lock View. 2. Drag in the viewport to select without moving the camera. 3. Click it again to unlock.
help-viewLock-notes = While a scene camera is in use, the lock also stops camera gestures from moving that camera.

help-lookAtSelected-title = Look at Selected
help-lookAtSelected-summary = Turns the view to center on the selected objects.
help-lookAtSelected-workflow = 1. Select one or more objects. 2. Click Look at Selected.
help-lookAtSelected-notes = Use it when you lose sight of what you are working on.

help-lookAtCenter-title = Look at Center
help-lookAtCenter-summary = Turns the view back to the center of the scene.
help-lookAtCenter-workflow = 1. Click Look at Center.
help-lookAtCenter-notes = A quick way to get your bearings after zooming or panning far away.

help-viewCube-title = View Cube
help-viewCube-summary = Shows how the view is oriented and lets you jump to a standard view: top, front, right, back, left or bottom.
help-viewCube-workflow = 1. Click a face of the cube to look straight at that side, or right-click the cube for a menu of views. 2. Drag in the viewport to orbit freely again.
help-viewCube-notes = The standard views use the isometric projection, which is best for lining things up.

help-undo-title = Undo
help-undo-summary = Steps back through your changes. The undo button names the step it will undo.
help-undo-workflow = 1. Click Undo, or press Ctrl+Z. 2. Repeat to go further back. 3. Use Redo to step forward again.
help-undo-notes = A continuous action, such as one gizmo drag, is one step. Making a new change after undoing clears the steps you could redo. Selection changes are not undo steps.

help-redo-title = Redo
help-redo-summary = Repeats a change that you undid.
help-redo-workflow = 1. After undoing, click Redo, or press Ctrl+Shift+Z.
help-redo-notes = Redo is only possible until you make a new change.

help-compactActionRail-title = Action Layout
help-compactActionRail-summary = Chooses how the actions panel lists commands: Full with details and tool options, Names with icons and names, or Icons only for a narrow sidebar.
help-compactActionRail-workflow = 1. Click the layout button at the top of the actions panel to cycle the layouts, or choose one in the preferences.
help-compactActionRail-notes = The compact layouts leave more room for the viewport. Tool options still appear at the bottom of the panel while a tool is active.

help-quickCommand-title = Quick Commands
help-quickCommand-summary = Three buttons in the toolbar for frequent object commands: Duplicate, Separate and Delete.
help-quickCommand-workflow = 1. Select objects, or faces in face mode. 2. Click the command you need.
help-quickCommand-notes = A button is available only when it fits the selection: Separate needs faces of exactly one object.

help-transformAxes-title = Transform Axes
help-transformAxes-summary = Chooses the axes of the transform gizmo: World, the object’s own Local axes, axes aligned to the Selection, or the View.
help-transformAxes-workflow = 1. Click the axis button in the toolbar. 2. Choose an axis space. 3. Drag the gizmo; it moves along the chosen axes.
help-transformAxes-notes = Local axes follow the object’s rotation, which helps with tilted parts. The button is highlighted whenever the choice is not World.

help-transformCenter-title = Transform Center
help-transformCenter-summary = Chooses the point that the gizmo rotates and resizes around: the object origin, the selection center, or the active element.
help-transformCenter-workflow = 1. Click the center button in the toolbar. 2. Choose a center. 3. Rotate or resize with the gizmo. Reset Transform, beside it, resets the origin of the selection.
help-transformCenter-notes = The button is highlighted whenever the center is not the selection center. Reset Transform is available only when the selection has a pivot.

help-symmetry-title = Symmetry
help-symmetry-summary = Gathers the symmetry tools: live symmetry that mirrors your edits while you model, Symmetrize to copy one side over the other, and Mirror.
help-symmetry-workflow = 1. Open the symmetry popup from the toolbar. 2. Turn on X, Y or Z for live symmetry, then edit one side. 3. Or choose a mirror origin and use Symmetrize or Mirror.
help-symmetry-notes = Live symmetry moves mirrored vertices only when they already match across the axis; Symmetrize first if they do not. The live switches are not undo steps.

help-faceVisibility-title = Visibility
help-faceVisibility-summary = Hides parts of the model so that you can reach what is behind them, and reveals everything again.
help-faceVisibility-workflow = 1. Select objects or faces. 2. Open the visibility popup from the toolbar. 3. Choose Hide Selected or Hide Unselected, and Reveal All when you are done.
help-faceVisibility-notes = Hidden faces are not drawn or exported but stay in the model. The button is highlighted while something is hidden.

help-deselectAll-title = Deselect All
help-deselectAll-summary = Clears the selection.
help-deselectAll-workflow = 1. Click Deselect in the selection controls.
help-deselectAll-notes = Clearing the selection is not an undo step. The mode stays the same.
help-sceneOutliner-title = Outliner
help-sceneOutliner-summary = Lists every object of the scene as a tree: groups and parents hold their children. Click a row to select its object.
help-sceneOutliner-workflow = 1. Open the Scene panel. 2. Click a name to select that object, or the square at its left to add it to the selection. 3. Use the buttons at the row's right to hide, rename or delete it. 4. Click Sort to list the objects by name; click it again for the scene's own order.
help-sceneOutliner-notes = Sorting changes only the list, never the scene. Names are sorted as people read them: Box 2 comes before Box 10, and case does not matter. Deleting an object deletes its children too; it is one undo step.
help-sceneObjects-title = Scene Object Buttons
help-sceneObjects-summary = Select every object at once, gather objects into groups and parents, and join meshes.
help-sceneObjects-workflow = 1. Click Select All to select every object of the scene. 2. With several objects selected, click Group to gather them under a new empty, or Parent to put them under the active object. 3. Ungroup and Unparent take them out again and keep them where they are. 4. Join makes one mesh of the selected objects.
help-sceneObjects-notes = Select All is a change of selection, not an undo step. Group, Parent, Ungroup, Unparent and Join are each one undo step.

help-selectionGesture-title = Selection Tools
help-selectionGesture-summary = Chooses how a drag in the viewport selects: Click (dragging orbits the view), Drag across elements, Lasso around them, or Box.
help-selectionGesture-workflow = 1. Choose a selection tool in the toolbar. 2. Drag over the elements in the viewport. 3. Combine it with Add, Remove or Replace.
help-selectionGesture-notes = With the Click tool, a drag orbits the camera; with the others it selects. A right or middle drag orbits with any tool, and with Shift held it pans. Lock View keeps the camera still with any tool.

help-selectionOperation-title = Selection Operation
help-selectionOperation-summary = Chooses how a new selection combines with the current one: Replace it, Add to it, or Remove from it.
help-selectionOperation-workflow = 1. Choose Replace, Add or Remove. 2. Click or drag in the viewport.
help-selectionOperation-notes = The choice stays until you change it, so check it when a click seems to do nothing.

help-rendererStudio-title = Studio Renderer
help-rendererStudio-summary = Switches to the lit studio view with physically based materials, environment lighting, shadows and reflections.
help-rendererStudio-workflow = 1. Click the studio button in the viewport controls, or press Tab. 2. Turn environment, ambient occlusion, bloom and reflections on as needed. 3. Fine-tune them in Renderer Options.
help-rendererStudio-notes = The studio view is heavier than the shaded view; switch it off while modelling dense meshes. Renderer changes are saved with the project and can be undone.

help-rendererAmbientOcclusion-title = Ambient Occlusion
help-rendererAmbientOcclusion-summary = Darkens creases, corners and contact areas where light reaches less, which adds depth to the studio view.
help-rendererAmbientOcclusion-workflow = 1. With the studio renderer on, click the ambient occlusion button. 2. Set its strength in Renderer Options.
help-rendererAmbientOcclusion-notes = Available only with the studio renderer.

help-rendererBloom-title = Bloom
help-rendererBloom-summary = Adds a soft glow around bright areas and emissive materials in the studio view.
help-rendererBloom-workflow = 1. With the studio renderer on, click the bloom button. 2. Set the bloom intensity in Renderer Options.
help-rendererBloom-notes = Strong bloom can wash out details; keep it subtle for product shots.

help-rendererTextures-title = Textures
help-rendererTextures-summary = Shows or hides painted textures on the model.
help-rendererTextures-workflow = 1. Click the textures button in the viewport controls.
help-rendererTextures-notes = Turn it off to judge the shape without the paint.

help-rendererEnvironment-title = Environment
help-rendererEnvironment-summary = Lights the studio view with an HDR environment image and shows it as the background.
help-rendererEnvironment-workflow = 1. With the studio renderer on, click the environment button. 2. In Renderer Options, choose an environment, set its intensity and rotation, or import your own HDR file.
help-rendererEnvironment-notes = Rotating the environment moves the highlights and reflections across the model.

help-rendererReflections-title = Reflections
help-rendererReflections-summary = Turns the studio view’s reflections on or off: reflections of the environment and of nearby objects.
help-rendererReflections-workflow = 1. With the studio renderer on, click the reflections button. 2. Set the probe intensity and roughness floor in Renderer Options.
help-rendererReflections-notes = Reflections matter most for metal, glass and glossy plastic.

help-rendererOptions-title = Renderer Options
help-rendererOptions-summary = Fine settings of the studio renderer: tone mapping, exposure, smoothing, reflections, the environment, ambient occlusion, bloom and path tracing.
help-rendererOptions-workflow = 1. Click the renderer options button in the viewport controls. 2. Adjust a setting and watch the viewport. 3. Use Render Image at the bottom to save a path-traced picture.
help-rendererOptions-notes = Each change is an undo step and is saved with the project.

help-paintPicker-title = Eyedropper
help-paintPicker-summary = Picks up the material of the face you click, making it the active material.
help-paintPicker-workflow = 1. In paint mode, click the eyedropper. 2. Click a face in the viewport.
help-paintPicker-notes = Use it to continue painting with a material that is already on the model.

help-paintDetails-title = Paint Details
help-paintDetails-summary = Shows or hides the paint and material panel in the sidebar.
help-paintDetails-workflow = 1. In paint mode, click the details button in the paint controls. 2. Edit the active material and the library in the sidebar; hide it again for a larger viewport.
help-paintDetails-notes = Hiding the panel changes nothing in the project.

help-paintBackFaceMode-title = Ignore Back Faces
help-paintBackFaceMode-summary = When on, painting only reaches faces that face you, not the faces on the far side of the model.
help-paintBackFaceMode-workflow = 1. In paint mode, switch Ignore back faces on. 2. Paint across the model.
help-paintBackFaceMode-notes = Turn it off when you want the brush to paint through to hidden faces.

help-paintPalette-title = Quick Palette
help-paintPalette-summary = The row of material swatches in the paint controls. Click a swatch to make that material active; the empty slot adds a new material.
help-paintPalette-workflow = 1. In paint mode, click a swatch. 2. Paint with the brush or click faces and objects.
help-paintPalette-notes = The palette shows the materials of the document, or the locked palette of the selected object. It holds at most 32 slots.

help-paintMaterialEditor-title = Paint and Materials
help-paintMaterialEditor-summary = Edits the active material and applies materials to the selection: color, preset family, roughness, metallic, transmission, subsurface and emission.
help-paintMaterialEditor-workflow = 1. Choose or add a material in the library. 2. Pick a color and a preset, then adjust the sliders. 3. Select faces or objects and press Apply Material; use the clear buttons to remove materials or paint.
help-paintMaterialEditor-notes = Editing a material changes every face that uses it. Glass and emission show their effect in the studio renderer.

help-paintObjectPaletteLock-title = Object Palette Lock
help-paintObjectPaletteLock-summary = Keeps a fixed set of materials in the quick palette for the selected object, instead of all materials of the document.
help-paintObjectPaletteLock-workflow = 1. Select an object. 2. Lock its palette in the paint controls. 3. The quick palette now shows that object’s materials whenever it is selected.
help-paintObjectPaletteLock-notes = Locking is handy for objects that use a few materials out of a large library.

help-paintUVTools-title = UV Tools
help-paintUVTools-summary = Controls how textures and paint wrap around the model: UV maps, seams, unwrapping, projections, packing and per-face UV edits.
help-paintUVTools-workflow = 1. Click UV Tools in the bottom toolbar. 2. Mark seams where the surface may be cut open. 3. Unwrap, or use a projection. 4. Pack the islands, and fine-tune faces with rotate, flip, fit, copy and paste.
help-paintUVTools-notes = Unwrap All always packs with fixed settings; Pack Selection and Pack All use the packing options of the panel. UV changes are undo steps but show no status message.

help-selection-vertex-title = Vertex Mode
help-selection-vertex-summary = Selects and edits single points of the mesh.
help-selection-vertex-workflow = 1. Select an object and press 1. 2. Click or drag over vertices. 3. Move them with the gizmo or use vertex tools such as Connect, Merge or Weld.
help-selection-vertex-notes = Live symmetry moves mirrored vertices with the ones you drag.

help-selection-edge-title = Edge Mode
help-selection-edge-summary = Selects and edits the edges between vertices.
help-selection-edge-workflow = 1. Select an object and press 2. 2. Click edges, or use Select Loop and Select Edge Ring. 3. Bevel, slide, bridge or crease them.
help-selection-edge-notes = Edge loops are the backbone of clean models; Loop Cut and Edge Slide work on them.

help-selection-face-title = Face Mode
help-selection-face-summary = Selects and edits the faces of the mesh.
help-selection-face-workflow = 1. Select an object and press 3. 2. Click or drag over faces. 3. Extrude, inset, bevel, push or pull them, or apply materials.
help-selection-face-notes = Most modelling tools work on faces. Select Coplanar picks a whole flat side.

help-selection-object-title = Object Mode
help-selection-object-summary = Selects and arranges whole objects.
help-selection-object-workflow = 1. Press 4. 2. Click objects in the viewport or the outliner. 3. Move, size or rotate them, or use object commands such as Join, Mirror and CSG Subtract.
help-selection-object-notes = Object transforms do not change the mesh itself.

help-selection-paint-title = Paint Mode
help-selection-paint-summary = Paints materials onto the model with a brush, or onto whole faces or objects with a click.
help-selection-paint-workflow = 1. Press P. 2. Choose a material in the quick palette. 3. Choose Brush, Whole Face or Whole Object, then paint in the viewport.
help-selection-paint-notes = Brush paint is stored per face in a grid of cells and exported as a texture. The paint details panel edits the materials.

help-selection-scene-title = Scene Mode
help-selection-scene-summary = Organizes the scene: the outliner, cameras, lights and the hierarchy of objects.
help-selection-scene-workflow = 1. Click the scene button in the toolbar. 2. Select items in the outliner. 3. Add cameras and lights, set parents and edit properties in the sidebar.
help-selection-scene-notes = Scene mode works on whole items; switch to object or edit modes to change geometry.

help-selection-camera-title = Camera Mode
help-selection-camera-summary = Works with the scene camera: while you look through it, orbit, pan and zoom move the camera object itself.
help-selection-camera-workflow = 1. Add a camera in the scene panel and choose it under View. 2. Orbit, pan and zoom to frame the shot.
help-selection-camera-notes = A continuous camera gesture is one undo step. With an animation clip open, camera changes are keyed when the camera already has keys there.

help-mesh-shaded-title = Shaded
help-mesh-shaded-summary = Draws the model with simple shading, the fastest view for modelling.
help-mesh-shaded-workflow = 1. Click the shaded button in the viewport controls.
help-mesh-shaded-notes = Choosing a shading mode switches the studio renderer off.

help-mesh-wireframe-title = Wireframe
help-mesh-wireframe-summary = Draws only the edges of the model, so that you can see through it.
help-mesh-wireframe-workflow = 1. Click the wireframe button in the viewport controls.
help-mesh-wireframe-notes = Useful for checking the edge flow and for selecting elements at the back.

help-mesh-shadedWireframe-title = Shaded with Wireframe
help-mesh-shadedWireframe-summary = Draws the shaded model with its edges on top.
help-mesh-shadedWireframe-workflow = 1. Click the shaded with wireframe button in the viewport controls.
help-mesh-shadedWireframe-notes = The usual view while editing topology.

help-mesh-normals-title = Normals
help-mesh-normals-summary = Colors faces by the direction they face, to find faces that point the wrong way.
help-mesh-normals-workflow = 1. Click the normals button in the viewport controls. 2. Look for faces whose color does not match their neighbors.
help-mesh-normals-notes = Fix flipped faces with Flip Normals or Recalculate Normals.

help-paintScope-brush-title = Brush
help-paintScope-brush-summary = Paints the active material where the brush passes, cell by cell.
help-paintScope-brush-workflow = 1. In paint mode, choose Brush. 2. Set the brush size. 3. Drag over the model.
help-paintScope-brush-notes = One stroke is one undo step. The painted cells are exported as a texture.

help-paintScope-face-title = Whole Face
help-paintScope-face-summary = Paints the active material onto whole faces with a click.
help-paintScope-face-workflow = 1. In paint mode, choose Whole Face. 2. Click the faces to paint.
help-paintScope-face-notes = Face painting replaces the material of the face, like Apply Material.

help-paintScope-object-title = Whole Object
help-paintScope-object-summary = Paints the active material onto every face of an object with a click.
help-paintScope-object-workflow = 1. In paint mode, choose Whole Object. 2. Click the object.
help-paintScope-object-notes = The quickest way to give a whole part one material.

help-timeline-animationWorkspace-title = Animation
help-timeline-animationWorkspace-summary = Opens the timeline, where objects are animated with keys on their position, rotation and scale.
help-timeline-animationWorkspace-workflow = 1. Click the animation button in the toolbar. 2. Select an object and create a clip. 3. Move to a frame, pose the object and add a key. 4. Play to see the motion.
help-timeline-animationWorkspace-notes = The timeline covers the lower part of the viewport while it is open. Animations are exported in GLB and USDZ.

help-timeline-animationClips-title = Animation Clips
help-timeline-animationClips-summary = A clip is one named animation of the selected object. Here you choose, create, rename, delete and configure clips.
help-timeline-animationClips-workflow = 1. Select an object. 2. Create a clip, or choose one from the list. 3. Use the buttons beside it to rename the clip, delete it, remove the object’s animation or open the clip settings.
help-timeline-animationClips-notes = Deleting asks for confirmation and can be undone. A new clip keys the current pose at frame 0.

help-timeline-channelBehavior-title = Channel Behavior
help-timeline-channelBehavior-summary = Decides what each channel does before its first key and after its last key: hold the value, repeat, oscillate back and forth, or repeat with an offset.
help-timeline-channelBehavior-workflow = 1. Open Channel Behavior from the timeline. 2. Choose Pre and Post behavior for position, rotation and scale.
help-timeline-channelBehavior-notes = Offset Repeat continues the motion from where the last cycle ended, which suits walking or turning loops.

help-timeline-scenePreview-title = Preview All Items
help-timeline-scenePreview-summary = Plays the animation of every animated item, not only the selected one.
help-timeline-scenePreview-workflow = 1. Switch Preview All Items on. 2. Play or scrub the timeline.
help-timeline-scenePreview-notes = Useful for checking how several animated parts move together.

help-timeline-autoKey-title = Auto Key
help-timeline-autoKey-summary = When on, moving, rotating or resizing the animated object writes a key at the current frame automatically.
help-timeline-autoKey-workflow = 1. Turn Auto Key on; the button turns red. 2. Go to a frame. 3. Transform the object; the key is added for you.
help-timeline-autoKey-notes = Remember to turn it off when you want to change the object without animating it.

help-timeline-addTransformKey-title = Add Transform Key
help-timeline-addTransformKey-summary = Writes the object’s current position, rotation and scale as keys at the current frame.
help-timeline-addTransformKey-workflow = 1. Go to a frame. 2. Pose the object. 3. Click Add Transform Key.
help-timeline-addTransformKey-notes = New keys use the interpolation chosen under New Keys in the clip settings.

help-timeline-keyEditing-title = Key Editing
help-timeline-keyEditing-summary = Changes selected keys: their frame, their values and their interpolation.
help-timeline-keyEditing-workflow = 1. Select keys in the timeline. 2. Edit the frame, the X, Y and Z values or the interpolation below.
help-timeline-keyEditing-notes = All edits of one key belong to one undo step while you keep working on it.

help-timeline-cutKeys-title = Cut Keys
help-timeline-cutKeys-summary = Removes the selected keys and keeps them on the key clipboard.
help-timeline-cutKeys-workflow = 1. Select keys. 2. Open the key menu and choose Cut Keys. 3. Go to another frame and Paste Keys.
help-timeline-cutKeys-notes = The keys keep their spacing when pasted.

help-timeline-copyKeys-title = Copy Keys
help-timeline-copyKeys-summary = Copies the selected keys to the key clipboard.
help-timeline-copyKeys-workflow = 1. Select keys. 2. Choose Copy Keys. 3. Go to another frame and Paste Keys.
help-timeline-copyKeys-notes = Copying replaces whatever the clipboard held before.

help-timeline-pasteKeys-title = Paste Keys
help-timeline-pasteKeys-summary = Pastes the copied keys onto the selected object, starting at the current frame.
help-timeline-pasteKeys-workflow = 1. Copy or cut keys. 2. Select the object and go to the target frame. 3. Choose Paste Keys.
help-timeline-pasteKeys-notes = Pasting needs an open clip and a selected object.

help-timeline-deleteKeys-title = Delete Keys
help-timeline-deleteKeys-summary = Deletes the selected keys.
help-timeline-deleteKeys-workflow = 1. Select keys. 2. Choose Delete Keys.
help-timeline-deleteKeys-notes = Undo brings the keys back.

help-timeline-playbackControls-title = Playback
help-timeline-playbackControls-summary = Plays, pauses and stops the animation and steps through frames and keys.
help-timeline-playbackControls-workflow = 1. Click Play to watch the animation; click again to pause. 2. Use the frame and key buttons to step precisely. 3. Stop returns to frame 0.
help-timeline-playbackControls-notes = Editing is limited while the animation plays; pause first.

help-timeline-timelineScrubber-title = Timeline Scrubber
help-timeline-timelineScrubber-summary = Shows the current frame; drag it to move through the animation.
help-timeline-timelineScrubber-workflow = 1. Drag the slider to a frame. 2. Pose the object there and add a key.
help-timeline-timelineScrubber-notes = Moving the scrubber stops playback.

help-timeline-timelineKey-title = Key
help-timeline-timelineKey-summary = A key stores a channel value at a frame. Click it to select it; drag it to another frame.
help-timeline-timelineKey-workflow = 1. Click a key to select it, or right-click it for more options. 2. Drag it to retime the motion. 3. Edit its X, Y and Z values below.
help-timeline-timelineKey-notes = Position keys are blue, rotation keys orange and scale keys green; selected keys are white.

help-timeline-moveSelectedKeys-title = Move Keys
help-timeline-moveSelectedKeys-summary = Moves the selected keys one frame earlier or later.
help-timeline-moveSelectedKeys-workflow = 1. Select keys. 2. Click the earlier or later button.
help-timeline-moveSelectedKeys-notes = Each click is one undo step.

help-timeline-keyFrame-title = Key Frame
help-timeline-keyFrame-summary = Shows the frame of the selected keys; change it to move them.
help-timeline-keyFrame-workflow = 1. Select keys on the same frame. 2. Type or drag a new frame number.
help-timeline-keyFrame-notes = The field is available only while all selected keys share one frame.

help-timeline-currentPose-title = Current Pose
help-timeline-currentPose-summary = Shows the selected object’s position, rotation and scale at the current frame.
help-timeline-currentPose-workflow = 1. Move through the timeline and watch the values change.
help-timeline-currentPose-notes = The values are read-only here; pose the object in the viewport or edit the key values.

help-timeline-interpolation-title = Interpolation
help-timeline-interpolation-summary = Chooses how the motion runs from one key to the next: Stepped holds the value, Linear moves evenly, and the ease options speed up or slow down.
help-timeline-interpolation-workflow = 1. Select keys and choose an interpolation, or set the one for new keys in the clip settings.
help-timeline-interpolation-notes = Ease In/Out gives natural-looking starts and stops.

help-timeline-keySelection-title = Key Selection
help-timeline-keySelection-summary = Selects the object’s keys at the current frame, all of its keys, or none.
help-timeline-keySelection-workflow = 1. Click one of the selection buttons. 2. Edit, move, copy or delete the selected keys.
help-timeline-keySelection-notes = Clearing the key selection does not delete anything.

help-scene-create-title = Add Scene Item
help-scene-create-summary = { scene-help-create }
help-scene-create-workflow = { scene-help-workflow }
help-scene-create-notes = { scene-help-notes }

help-scene-create-camera-title = Add Camera
help-scene-create-camera-summary = { scene-help-create-camera }
help-scene-create-camera-workflow = { scene-help-workflow }
help-scene-create-camera-notes = { scene-help-notes }

help-scene-create-light-title = Add Light
help-scene-create-light-summary = { scene-help-create-light }
help-scene-create-light-workflow = { scene-help-workflow }
help-scene-create-light-notes = { scene-help-notes }

help-scene-view-title = Camera View
help-scene-view-summary = { scene-help-view }
help-scene-view-workflow = { scene-help-workflow }
help-scene-view-notes = { scene-help-notes }

help-scene-optics-title = Camera Optics
help-scene-optics-summary = { scene-help-optics }
help-scene-optics-workflow = { scene-help-workflow }
help-scene-optics-notes = { scene-help-notes }

help-scene-light-title = Scene Lights
help-scene-light-summary = { scene-help-light }
help-scene-light-workflow = { scene-help-workflow }
help-scene-light-notes = { scene-help-notes }

help-scene-relations-title = { scene-parent } and { scene-node-aim }
help-scene-relations-summary = { scene-help-relations }
help-scene-relations-workflow = { scene-help-workflow }
help-scene-relations-notes = { scene-help-notes }

help-scene-keys-title = { scene-node-keyframes }
help-scene-keys-summary = { scene-help-keys }
help-scene-keys-workflow = { scene-help-workflow }
help-scene-keys-notes = { scene-help-notes }

help-diffusePathPreview-title = { trace-preview-title }
help-diffusePathPreview-summary = { trace-preview-help }
help-diffusePathPreview-workflow = { trace-preview-workflow }
help-diffusePathPreview-notes = { trace-preview-notes }
