# The file finder's windows on wxWidgets: the program `tv`, its resources and tests.
find_package(wxWidgets REQUIRED COMPONENTS core base xrc adv)
include(${wxWidgets_USE_FILE})

set(TV_SRC ${CMAKE_CURRENT_SOURCE_DIR})
set(TV_GEN ${CMAKE_CURRENT_BINARY_DIR}/generated)

configure_file(${TV_SRC}/version.h.in ${TV_GEN}/version.h @ONLY)
configure_file(${TV_SRC}/resources/tv.desktop.in ${TV_GEN}/tv.desktop @ONLY)

# Dialog templates and the menu, compiled into the program: tv needs no data file.
find_program(WXRC_EXECUTABLE NAMES wxrc wxrc-3.2 REQUIRED)
add_custom_command(
  OUTPUT ${TV_GEN}/tv_xrc.cpp
  COMMAND ${WXRC_EXECUTABLE} -c -o ${TV_GEN}/tv_xrc.cpp tv.xrc
  WORKING_DIRECTORY ${TV_SRC}/resources
  DEPENDS ${TV_SRC}/resources/tv.xrc
  COMMENT "Compiling the window resources"
  VERBATIM)

add_library(finder_gui STATIC
  aboutdlg.cpp
  accessible.cpp
  dialoglook.cpp
  dialogtemplate.cpp
  dlgview.cpp
  displayloss.cpp
  drivesdlg.cpp
  fontdpi.cpp
  gtkcalls.cpp
  historypopup.cpp
  launcher.cpp
  mainfrm.cpp
  messagebox.cpp
  resultsdlg.cpp
  resultsmenu.cpp
  screenplace.cpp
  searchprogress.cpp
  tvapp.cpp
  tvdoc.cpp
  windowtext.cpp
  xprops.cpp
  ${TV_GEN}/tv_xrc.cpp
)
# The generated version record is the windows' own; everything else is named
# from the top of the tree ("finder/mainfrm.h").
target_include_directories(finder_gui PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${TV_GEN})
find_package(X11 REQUIRED)
# The toolkit's own libraries, for the few calls wxWidgets does not offer
# (gtkcalls.cpp): typed by their own headers, linked by name.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
target_link_libraries(finder_gui PUBLIC finder_core dos ${wxWidgets_LIBRARIES}
  PRIVATE X11::X11 PkgConfig::GTK3)
trovel_warnings(finder_gui)

add_executable(tv main.cpp)
target_link_libraries(tv PRIVATE finder_gui)
trovel_warnings(tv)
# tv ends through its own exit on SIGTERM, so the leak checker of the
# address-sanitizer build runs at its end too: it is told what the window
# tests' programs are told.
if(SANITIZE AND NOT SANITIZE STREQUAL "thread")
  target_sources(tv PRIVATE leak_suppressions.cpp)
endif()

if(BUILD_TESTING)
set(finder_gui_test_sources
  tvapp_test.cpp
  windowtext_test.cpp
  dlgview_test.cpp
  resultsdlg_test.cpp
  resultsmenu_test.cpp
  searchprogress_test.cpp
  drivesdlg_test.cpp
  routing_test.cpp
  dpi_test.cpp
  wayland_test.cpp
  sessionend_test.cpp
)
add_executable(finder_gui_tests
  leak_suppressions.cpp
  ${finder_gui_test_sources}
)
target_link_libraries(finder_gui_tests PRIVATE gui_testing X11::X11)
# Some window tests start the program itself.
target_compile_definitions(finder_gui_tests PRIVATE TV_PROGRAM="$<TARGET_FILE:tv>"
                                                    STALLFS_PATH="$<TARGET_FILE:stallfs>")
add_dependencies(finder_gui_tests tv stallfs)
trovel_warnings(finder_gui_tests)
# Each test process starts an X server of its own (display, keyboard focus and
# clipboard) and the toolkit, which costs more than most window tests: a
# process runs a whole suite, and the suites run side by side.
trovel_add_test_suites(finder_gui_tests PREFIX "window."
  SOURCES ${finder_gui_test_sources}
  PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 300 LABELS window)

# What a screen reader reads of the windows: tv's accessible names through
# AT-SPI, on a session bus and a display of the test's own.
add_test(NAME finder.accessible_names COMMAND ${TV_SRC}/a11y_test.py $<TARGET_FILE:tv>)
set_tests_properties(finder.accessible_names PROPERTIES
  ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 120 LABELS window)
endif()

install(TARGETS tv RUNTIME DESTINATION bin)
install(FILES ${TV_GEN}/tv.desktop DESTINATION share/applications)
install(FILES ${TV_SRC}/resources/tv.xpm DESTINATION share/pixmaps)

# Shows the windows one after the other for finder/screenshots.sh.
add_executable(tv_screens screenshots_main.cpp)
target_link_libraries(tv_screens PRIVATE finder_gui)
trovel_warnings(tv_screens)
