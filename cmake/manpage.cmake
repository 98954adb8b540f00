cmake_minimum_required(VERSION 3.16)
# Writes a program's manual page with help2man from its --help, as the program prints it
# at build time, and compresses it as Debian keeps manual pages (gzip -9n).
#   cmake -DNAME=asteroids-sim -DPROGRAM=FILE -DSUMMARY=TEXT -DVERSION=1.0.0 -DSEE_ALSO="a;b"
#         -DHELP2MAN=FILE -DGZIP=FILE -DOUT=FILE.1.gz -P manpage.cmake
# -DHELP_TEXT=FILE instead of -DPROGRAM takes the text from a file, written like a --help,
# for a program that has no --help of its own.
if(PROGRAM)
  execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE code OUTPUT_VARIABLE help ERROR_VARIABLE errors
                  TIMEOUT 30)
  if(NOT code EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help exits ${code}, printing no text for its manual page:\n${errors}")
  endif()
else()
  file(READ ${HELP_TEXT} help)
endif()

# help2man takes the synopsis from GNU's layout: a first line "Usage: NAME ..." and each
# further form as "  or: NAME ...". Here usages may start in lower case and give further
# forms indented under the first; only that layout is changed, no word of the text.
string(REGEX REPLACE "^[Uu]sage: " "Usage: " help "${help}")
string(REGEX MATCH "^Usage: [^\n]*\n( +${NAME}( [^\n]*)?\n)*" usage "${help}")
if(usage)
  string(LENGTH "${usage}" length)
  string(SUBSTRING "${help}" ${length} -1 rest)
  string(REGEX REPLACE "\n +${NAME}" "\n  or: ${NAME}" usage "${usage}")
  set(help "${usage}${rest}")
endif()

# help2man reads options from a paragraph that begins with one: where a line of text
# runs straight into the options below it, a blank line goes between.
string(REGEX REPLACE "\n  ([^ \n-][^\n]*)\n  -" "\n  \\1\n\n  -" help "${help}")

get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(work ${folder}/${NAME})
file(WRITE ${work}.help "${help}")
set(include "[SEE ALSO]\n")
list(REMOVE_ITEM SEE_ALSO ${NAME})
foreach(other ${SEE_ALSO})
  string(APPEND include ".BR ${other} (1),\n")
endforeach()
string(APPEND include
       "and the documents installed in\n.IR share/doc/asteroids-bot/ ,\nfirst of all\n.IR README.md .\n")
file(WRITE ${work}.h2m "${include}")

# help2man runs "cat NAME.help" in the shell, in the page's folder: the file name needs no quoting.
execute_process(COMMAND ${HELP2MAN} --no-info "--name=${SUMMARY}" "--version-string=${NAME} ${VERSION}"
                        --help-option=${NAME}.help --include=${NAME}.h2m --output=${NAME}.1 cat
                WORKING_DIRECTORY ${folder} RESULT_VARIABLE code ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "help2man failed on the --help of ${NAME}:\n${errors}")
endif()
execute_process(COMMAND ${GZIP} -9nf ${NAME}.1 WORKING_DIRECTORY ${folder} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${work}.1")
endif()
file(REMOVE ${work}.help ${work}.h2m)
if(NOT "${work}.1.gz" STREQUAL "${OUT}")
  file(RENAME ${work}.1.gz ${OUT})
endif()
