# install.cmake: where `cmake --install build --prefix P` puts QERN.
#
#   P/bin/qern-host, P/bin/qern-peer            the programs
#   P/lib/qern/libqerntoolbox.so.N              the toolbox they and the module share
#   P/lib/qern/QERN.fmplugin/QERN.so, Resources/ the plug-in bundle
#   P/share/doc/qern/                           README.md, host.md, peer.md, operations.md
#   P/share/man/man1/qern-host.1, qern-peer.1   made with help2man when it is present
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
install(FILES README.md DESTINATION ${QERN_DOCDIR})
install(FILES docs/operations.md DESTINATION ${QERN_DOCDIR})
foreach(doc host peer)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${doc}/README.md)
    install(FILES ${doc}/README.md DESTINATION ${QERN_DOCDIR} RENAME ${doc}.md)
  endif()
endforeach()

# Man pages from each program's --help, made at build time.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(QERN_MAN_PAGES)
  set(QERN_MAN_NAME_qern-host "the host application for the QERN plug-in")
  set(QERN_MAN_NAME_qern-peer "a peer application for the QERN plug-in")
  foreach(program ${QERN_PROGRAMS})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:${program}>
              -DVERSION=${PROJECT_VERSION} "-DNAME=${QERN_MAN_NAME_${program}}" -DOUTPUT=${page}
              -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
      COMMENT "Man page of ${program}")
    list(APPEND QERN_MAN_PAGES ${page})
  endforeach()
  add_custom_target(qern_man_pages ALL DEPENDS ${QERN_MAN_PAGES})
  install(FILES ${QERN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (scripts/install-deps.sh installs it)")
endif()
