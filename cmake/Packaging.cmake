# The release. `cmake --install` lays out the application folder in two
# components: "program" (korvane.exe, api\brox.exe, the empty "ini" folder
# that korvane never creates, the README for users) and "simulated_handheld"
# (everything installed from sim/, the default component there). CPack makes
# from the same rules a ZIP per component and a per-user NSIS installer
# (packaging/NSIS.template.in) offering the simulated handheld off by
# default. The platform's own tools are never part of it.

configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${KORVANE_GENERATED_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${KORVANE_GENERATED_DIR}/README.txt DESTINATION . COMPONENT program)
install(DIRECTORY DESTINATION ini COMPONENT program)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME Korvane)
set(CPACK_PACKAGE_VENDOR "Korvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Harlix 手持设备管理工具")
set(CPACK_PACKAGE_FILE_NAME korvane-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Korvane)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
set(CPACK_COMPONENTS_ALL program simulated_handheld)

# One ZIP for the application folder and one for the simulated handheld,
# both unpacking into the folder "Korvane".
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_PROGRAM_FILE_NAME korvane-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_SIMULATED_HANDHELD_FILE_NAME korvane-${PROJECT_VERSION}-win64-simulated-handheld)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackOptions.cmake)
# The installer writes and records the files one by one: the lists of each
# component's files for its script, made once they are staged.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/Components.cmake)

# What the installer's script takes from here.
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/res/korvane.ico)
set(CPACK_KORVANE_VERSION_TEXT ${KORVANE_VERSION_TEXT})
list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging)

include(CPack)
cpack_add_component(program DISPLAY_NAME "Korvane" REQUIRED)
cpack_add_component(simulated_handheld DISPLAY_NAME "Simulated handheld" DISABLED)
