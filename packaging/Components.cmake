# Run by CPack once the components are staged (CPACK_PRE_BUILD_SCRIPTS): for
# the installer's script (packaging/NSIS.template.in), writes components.nsh
# beside the staging folder, with two macros per component:
#   <component>_FILES OP    !insertmacro OP <component> "<folder>\" "<name>" <sha256>
#                           for each of its files ("" for the top folder), with
#                           the SHA-256 of its content
#   <component>_FOLDERS OP  !insertmacro OP "<folder>" for each of its
#                           folders, the deepest first
# so that the installer writes and records the files one by one, telling a
# file already there with the same content from one that differs, and the
# uninstaller removes what is left empty of the folders.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
  return()
endif()

set(nsh "")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  set(base "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${base}" "${base}/*")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${base}" "${base}/*")
  set(folders ${entries})
  if(files)
    list(REMOVE_ITEM folders ${files})
  endif()
  list(SORT files)
  # A folder sorts before what lies in it: reversed, the deepest come first.
  list(SORT folders ORDER DESCENDING)

  string(APPEND nsh "!macro ${component}_FILES OP\n")
  foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(name "${file}" NAME)
    if(folder)
      string(REPLACE "/" "\\" folder "${folder}\\")
    endif()
    file(SHA256 "${base}/${file}" digest)
    string(APPEND nsh "  !insertmacro \${OP} ${component} \"${folder}\" \"${name}\" ${digest}\n")
  endforeach()
  string(APPEND nsh "!macroend\n!macro ${component}_FOLDERS OP\n")
  foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" folder "${folder}")
    string(APPEND nsh "  !insertmacro \${OP} \"${folder}\"\n")
  endforeach()
  string(APPEND nsh "!macroend\n")
endforeach()

get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
file(WRITE "${top}/components.nsh" "${nsh}")
