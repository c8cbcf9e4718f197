# manpage.cmake: one man page from a program's --help, with help2man.
# -DHELP2MAN= -DPROGRAM= -DVERSION= -DNAME= -DOUTPUT= [-DINCLUDE=FILE.h2m]
# A program whose --help help2man cannot read still gets a short page that
# points to its documentation, so that the install never lacks one.
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(include_option)
if(INCLUDE)
  set(include_option --include=${INCLUDE})
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info ${include_option} --no-discard-stderr --version-string=${VERSION}
          --name=${NAME} --output=${OUTPUT} ${PROGRAM}
  RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  get_filename_component(program ${PROGRAM} NAME)
  string(TOUPPER ${program} title)
  message(WARNING "help2man could not read ${program} --help: ${error}")
  file(WRITE ${OUTPUT} ".TH ${title} 1 \"\" \"${program} ${VERSION}\" \"User Commands\"\n"
    ".SH NAME\n${program} \\- ${NAME}\n"
    ".SH DESCRIPTION\nRun \\fB${program} --help\\fR, and see share/doc/qern.\n")
endif()
