# install.cmake: where `cmake --install build --prefix P` puts QERN.
#
#   P/bin/qern-host, P/bin/qern-peer            the programs
#   P/lib/qern/libqerntoolbox.so.N              the toolbox they and the module share
#   P/lib/qern/QERN.fmplugin/QERN.so, Resources/ the plug-in bundle
#   P/share/doc/qern/                           README.md, host.md, peer.md, operations.md,
#                                               messages.md, errors.md, ..., examples/
#   P/share/man/man1/qern-host.1, qern-peer.1   made with help2man when it is present
#   P/share/bash-completion/completions/qern-host
#
# Nothing refers to the build tree: each binary finds the toolbox relative to
# itself, and qern-host finds the bundle at ../lib/qern/QERN.fmplugin.
include(GNUInstallDirs)
set(QERN_INSTALL_LIBDIR lib/qern)

install(TARGETS qerntoolbox
  LIBRARY DESTINATION ${QERN_INSTALL_LIBDIR} NAMELINK_SKIP)
set_target_properties(QERN PROPERTIES INSTALL_RPATH "$ORIGIN/..")
install(TARGETS QERN LIBRARY DESTINATION ${QERN_INSTALL_LIBDIR}/QERN.fmplugin)
install(DIRECTORY ${QERN_BUNDLE}/Resources DESTINATION ${QERN_INSTALL_LIBDIR}/QERN.fmplugin)

set(QERN_PROGRAMS)
foreach(program qern-host qern-peer)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${QERN_INSTALL_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND QERN_PROGRAMS ${program})
  endif()
endforeach()

set(QERN_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/qern)
# The documents, flat in QERN_DOCDIR (host/README.md becomes host.md, docs/X.md
# X.md), and the examples in QERN_DOCDIR/examples; references between them are
# rewritten to those names at build time, so that each resolves in the prefix.
set(QERN_DOC_SOURCES README.md)
set(QERN_DOC_NAMES)
# The programs' READMEs are installed as host.md, peer.md and qern-map.md
# (docs/map.md, the user's page about the map, is map.md).
foreach(dir host peer map)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/README.md)
    set(name ${dir}.md)
    if(dir STREQUAL "map")
      set(name qern-map.md)
    endif()
    list(APPEND QERN_DOC_SOURCES ${dir}/README.md)
    list(APPEND QERN_DOC_NAMES ${dir}/README.md=${name})
  endif()
endforeach()
file(GLOB QERN_DOCS_MD RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
foreach(doc ${QERN_DOCS_MD})
  get_filename_component(name ${doc} NAME)
  list(APPEND QERN_DOC_SOURCES ${doc})
  list(APPEND QERN_DOC_NAMES ${doc}=${name})
endforeach()
file(GLOB QERN_EXAMPLES RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.lua)
string(REPLACE ";" "," QERN_DOC_NAMES_ARG "${QERN_DOC_NAMES}")
set(QERN_INSTALLED_DOCS)
foreach(doc ${QERN_DOC_SOURCES} ${QERN_EXAMPLES})
  string(REGEX REPLACE "^(host|peer)/README.md$" "\\1.md" name ${doc})
  string(REGEX REPLACE "^map/README.md$" "qern-map.md" name ${name})
  string(REGEX REPLACE "^docs/" "" name ${name})
  set(out ${CMAKE_BINARY_DIR}/doc/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${doc} -DOUTPUT=${out}
            -DNAMES=${QERN_DOC_NAMES_ARG} -P ${CMAKE_SOURCE_DIR}/cmake/install_docs.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${doc} ${CMAKE_SOURCE_DIR}/cmake/install_docs.cmake
    COMMENT "The installed ${name}")
  list(APPEND QERN_INSTALLED_DOCS ${out})
endforeach()
add_custom_target(qern_installed_docs ALL DEPENDS ${QERN_INSTALLED_DOCS})
install(DIRECTORY ${CMAKE_BINARY_DIR}/doc/ DESTINATION ${QERN_DOCDIR})
if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/examples/maps)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/maps DESTINATION ${QERN_DOCDIR}/examples)
endif()

# Bash completion for qern-host.
install(FILES ${CMAKE_SOURCE_DIR}/host/qern-host.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qern-host)

# Man pages from each program's --help, made at build time.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(QERN_MAN_PAGES)
  set(QERN_MAN_NAME_qern-host "the host application for the QERN plug-in")
  set(QERN_MAN_NAME_qern-peer "a peer application for the QERN plug-in")
  set(QERN_MAN_NAME_qern-map "the map application for the QERN plug-in, in a browser")
  set(QERN_MAN_PROGRAMS ${QERN_PROGRAMS})
  if(TARGET qern-map)
    list(APPEND QERN_MAN_PROGRAMS qern-map)
  endif()
  foreach(program ${QERN_MAN_PROGRAMS})
    # Sections beyond --help (SEE ALSO, FILES) from cmake/man/PROGRAM.h2m.
    set(include ${CMAKE_SOURCE_DIR}/cmake/man/${program}.h2m)
    if(NOT EXISTS ${include})
      set(include "")
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}>
              -DVERSION=${PROJECT_VERSION} "-DNAME=${QERN_MAN_NAME_${program}}" -DOUTPUT=${page}
              -DINCLUDE=${include} -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake ${include}
      COMMENT "Man page of ${program}")
    list(APPEND QERN_MAN_PAGES ${page})
  endforeach()
  add_custom_target(qern_man_pages ALL DEPENDS ${QERN_MAN_PAGES})
  install(FILES ${QERN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (scripts/install-deps.sh installs it)")
endif()
