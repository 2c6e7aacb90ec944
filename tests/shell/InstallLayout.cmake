# Installs the build into PREFIX and fails unless the program, tessary-cli, the desktop entry, the application
# icon and each symbolic icon of ICONS_DIR are where desktops and the hicolor icon theme expect them, and the
# simulator, a developer's tool, is not installed.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    bin/tessary
    bin/tessary-cli
    share/applications/${APP_ID}.desktop
    share/icons/hicolor/scalable/apps/${APP_ID}.svg)
file(GLOB symbolic RELATIVE "${ICONS_DIR}" "${ICONS_DIR}/*-symbolic.svg")
list(LENGTH symbolic count)
if(count LESS 13)
    message(FATAL_ERROR "only ${count} symbolic icons in ${ICONS_DIR}")
endif()
foreach(icon IN LISTS symbolic)
    list(APPEND expected share/icons/hicolor/scalable/status/${icon})
endforeach()
foreach(path IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
if(EXISTS "${PREFIX}/bin/tessary-sim")
    message(FATAL_ERROR "installed: bin/tessary-sim")
endif()
