# Run by CPack on the staged tree of the Debian package, before it is packed: the layout
# Debian's policy asks of a game, which an install under ~/.local does not want. The
# program goes to /usr/games (and the menu entry follows it), the man page is compressed,
# and the copyright file and the changelog go to /usr/share/doc/caveflyer.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${usr}/bin/caveflyer")
  message(FATAL_ERROR "the staged package has no ${usr}/bin/caveflyer")
endif()

file(MAKE_DIRECTORY "${usr}/games")
file(RENAME "${usr}/bin/caveflyer" "${usr}/games/caveflyer")
file(GLOB left "${usr}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${usr}/bin")
endif()
# As Debian's own packaging strips a program: the symbols and the compiler's notes.
execute_process(COMMAND "${CPACK_CAVEFLYER_STRIP}" --remove-section=.comment --remove-section=.note
                        "${usr}/games/caveflyer" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "stripping ${usr}/games/caveflyer failed")
endif()
set(entry_file "${usr}/share/applications/caveflyer.desktop")
file(READ "${entry_file}" entry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${CPACK_PACKAGING_INSTALL_PREFIX}/games/caveflyer" entry "${entry}")
file(WRITE "${entry_file}" "${entry}")

set(doc "${usr}/share/doc/caveflyer")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_CAVEFLYER_COPYRIGHT}" "${doc}/copyright")
configure_file("${CPACK_CAVEFLYER_CHANGELOG}" "${doc}/changelog" @ONLY)

# -n: no name or time stamp inside, so the same sources give the same package.
foreach(file "${usr}/share/man/man6/caveflyer.6" "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()

# Files 0644 and folders 0755 whatever the umask of the machine that packs.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path ${staged})
  if(IS_DIRECTORY "${path}" OR path STREQUAL "${usr}/games/caveflyer")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
