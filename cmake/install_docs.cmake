# install_docs.cmake: one document or example as the install holds it, its
# references to the other documents rewritten to their installed names (all
# flat in share/doc/qern, the examples under examples/ beside them).
# -DINPUT= -DOUTPUT= -DNAMES=from=to,from=to,...
file(READ ${INPUT} text)
string(REPLACE "," ";" NAMES "${NAMES}")
foreach(pair ${NAMES})
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(REPLACE "${from}" "${to}" text "${text}")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
configure_file(${OUTPUT}.new ${OUTPUT} COPYONLY)
file(REMOVE ${OUTPUT}.new)
