# Dear ImGui from Debian's libimgui-dev, SDL2 and libepoxy, plus the SDL2 and
# OpenGL3 back ends compiled from the sources Debian ships as examples (they
# are not in libimgui.a in the form we need: ours resolve GL through epoxy).
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(RULKA_IMGUI REQUIRED IMPORTED_TARGET GLOBAL imgui stb)
pkg_get_variable(RULKA_IMGUI_INCLUDEDIR imgui includedir)
pkg_check_modules(RULKA_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
pkg_check_modules(RULKA_EPOXY REQUIRED IMPORTED_TARGET GLOBAL epoxy)

set(RULKA_IMGUI_BACKEND_DIR /usr/share/doc/libimgui-dev/examples/backends
    CACHE PATH "Folder holding imgui_impl_sdl.cpp and imgui_impl_opengl3.cpp")
foreach(src imgui_impl_sdl.cpp imgui_impl_opengl3.cpp)
  if(NOT EXISTS ${RULKA_IMGUI_BACKEND_DIR}/${src})
    message(FATAL_ERROR "${RULKA_IMGUI_BACKEND_DIR}/${src} not found: install libimgui-dev (scripts/install-deps does)")
  endif()
endforeach()

# rulka_imgui: ImGui for our modules. Shared modules share one copy of it, so
# one context: libimgui.a linked into several shared libraries would give
# each its own. The shared copy holds only ImGui's own objects: the archive
# also carries back ends for GLFW, Allegro, Vulkan and others, which would
# leave it with references no program resolves.
add_library(rulka_imgui INTERFACE)
if(BUILD_SHARED_LIBS)
  find_library(RULKA_IMGUI_ARCHIVE NAMES libimgui.a HINTS ${RULKA_IMGUI_LIBRARY_DIRS} REQUIRED)
  set(imgui_other_libs ${RULKA_IMGUI_LINK_LIBRARIES})
  list(REMOVE_ITEM imgui_other_libs ${RULKA_IMGUI_ARCHIVE})
  set(imgui_members imgui.o imgui_draw.o imgui_tables.o imgui_widgets.o)
  set(imgui_folder ${CMAKE_CURRENT_BINARY_DIR}/imgui_objects)
  list(TRANSFORM imgui_members PREPEND ${imgui_folder}/ OUTPUT_VARIABLE imgui_objects)
  file(MAKE_DIRECTORY ${imgui_folder})
  add_custom_command(OUTPUT ${imgui_objects}
                     COMMAND ${CMAKE_AR} x ${RULKA_IMGUI_ARCHIVE} ${imgui_members}
                     WORKING_DIRECTORY ${imgui_folder}
                     DEPENDS ${RULKA_IMGUI_ARCHIVE}
                     COMMENT "Taking ImGui's own objects out of libimgui.a")
  add_library(rulka_imgui_shared SHARED ${imgui_objects})
  set_target_properties(rulka_imgui_shared PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(rulka_imgui_shared PRIVATE ${imgui_other_libs})
  target_link_options(rulka_imgui_shared PRIVATE -Wl,--no-undefined)
  target_include_directories(rulka_imgui SYSTEM INTERFACE ${RULKA_IMGUI_INCLUDE_DIRS})
  target_compile_options(rulka_imgui INTERFACE ${RULKA_IMGUI_CFLAGS_OTHER})
  target_link_libraries(rulka_imgui INTERFACE rulka_imgui_shared)
else()
  target_link_libraries(rulka_imgui INTERFACE PkgConfig::RULKA_IMGUI)
endif()

add_library(rulka_imgui_backends
  ${RULKA_IMGUI_BACKEND_DIR}/imgui_impl_sdl.cpp
  ${RULKA_IMGUI_BACKEND_DIR}/imgui_impl_opengl3.cpp)
target_include_directories(rulka_imgui_backends SYSTEM PUBLIC ${RULKA_IMGUI_INCLUDEDIR}/backends)
# The OpenGL3 back end takes GL from epoxy instead of its own loader.
target_compile_definitions(rulka_imgui_backends PRIVATE IMGUI_IMPL_OPENGL_LOADER_CUSTOM)
target_compile_options(rulka_imgui_backends PRIVATE -include epoxy/gl.h -w)
target_link_libraries(rulka_imgui_backends PUBLIC rulka_imgui PkgConfig::RULKA_SDL2 PkgConfig::RULKA_EPOXY)
