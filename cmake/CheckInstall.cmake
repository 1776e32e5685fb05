# Installs the build into a temporary prefix and checks that the desktop
# finds the program there: its desktop entry, named after the program's
# bundle identifier, starts the installed program and names the installed
# icon; desktop-file-validate, where installed, accepts the entry.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P CheckInstall.cmake
set(id org.vostrel.Vostrel)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/vostrel share/applications/${id}.desktop
             share/icons/hicolor/scalable/apps/${id}.svg
             share/icons/hicolor/48x48/apps/${id}.png
             share/icons/hicolor/256x256/apps/${id}.png)
  if(NOT EXISTS ${WORK_DIR}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS ${WORK_DIR}/share/applications/${id}.desktop entry)
foreach(line "Exec=${WORK_DIR}/bin/vostrel" "Icon=${id}" "Name=Vostrel" "Type=Application")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks the line ${line}")
  endif()
endforeach()
file(READ ${WORK_DIR}/share/icons/hicolor/48x48/apps/${id}.png png HEX LIMIT 8)
if(NOT png STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the 48x48 icon is no PNG")
endif()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${WORK_DIR}/share/applications/${id}.desktop
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
