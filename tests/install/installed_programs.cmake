# What both install tests check of installed programs: each runs from where it was
# installed, the MAME plugin lies in share/ beside bin/, and each manual page follows its
# program's --help.
#   include(installed_programs.cmake)
#   check_installed_programs(BIN SHARE "a;b")     # BIN/a; SHARE/asteroids-bot/plugins/...
#   check_manual_pages(BIN MAN_FOLDER "a;b")      # MAN_FOLDER/a.1.gz

# Ends the test unless `text` holds `part`.
function(require_text text part message)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${message}")
  endif()
endfunction()

function(check_installed_programs bin share programs)
  foreach(program ${programs})
    if(NOT EXISTS ${bin}/${program})
      message(FATAL_ERROR "${program} is not installed in ${bin}")
    endif()
    if(program STREQUAL "asteroids-bot")
      # Its command line is fixed: without an address it prints its usage, and --version
      # is an address that cannot be read. Neither opens a socket.
      execute_process(COMMAND ${bin}/${program} RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 20)
      if(NOT code EQUAL 1 OR NOT err MATCHES "^Aufruf: ")
        message(FATAL_ERROR "${bin}/${program} without an address exits ${code}: ${err}")
      endif()
      execute_process(COMMAND ${bin}/${program} --version RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err
                      TIMEOUT 20)
      if(NOT code EQUAL 1 OR NOT err STREQUAL "Ungueltige IP-Adresse: '--version'\n")
        message(FATAL_ERROR "${bin}/${program} --version exits ${code}: ${err}")
      endif()
      continue()
    endif()
    execute_process(COMMAND ${bin}/${program} --help RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                    TIMEOUT 20)
    if(NOT code EQUAL 0 OR NOT out MATCHES "[Uu]sage")
      message(FATAL_ERROR "${bin}/${program} --help exits ${code}:\n${out}${err}")
    endif()
    execute_process(COMMAND ${bin}/${program} --version RESULT_VARIABLE code OUTPUT_VARIABLE out TIMEOUT 20)
    if(NOT code EQUAL 0 OR NOT out MATCHES "^${program} [0-9]")
      message(FATAL_ERROR "${bin}/${program} --version exits ${code}: ${out}")
    endif()
  endforeach()
  if("asteroids-arcade" IN_LIST programs)
    foreach(file init.lua plugin.json)
      if(NOT EXISTS ${share}/asteroids-bot/plugins/asteroids_arcade/${file})
        message(FATAL_ERROR "the MAME plugin's ${file} is not installed in ${share}/asteroids-bot/plugins")
      endif()
    endforeach()
    # The installed server starts MAME with the installed plugin, not the source tree's.
    execute_process(COMMAND ${bin}/asteroids-arcade --version OUTPUT_VARIABLE out TIMEOUT 20)
    require_text("${out}" "in ${bin}/../share/asteroids-bot/plugins)"
                 "the installed asteroids-arcade does not use the installed plugin: ${out}")
  endif()
endfunction()

# The text of a gzip file compressed as Debian wants it: at the highest level (XFL 2),
# without the file's name or time (gzip -9n).
function(read_gzip file text_var)
  file(READ ${file} head HEX LIMIT 10)
  if(NOT head MATCHES "^1f8b08(..)00000000(..)")
    message(FATAL_ERROR "${file} is not gzip -9n: its header ${head} holds a time")
  endif()
  math(EXPR name_flag "0x${CMAKE_MATCH_1} & 8")
  if(NOT name_flag EQUAL 0 OR NOT CMAKE_MATCH_2 STREQUAL "02")
    message(FATAL_ERROR "${file} is not gzip -9n: its header ${head} holds a name or is not at the highest level")
  endif()
  execute_process(COMMAND gzip -dc ${file} RESULT_VARIABLE code OUTPUT_VARIABLE text)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${file} does not decompress")
  endif()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

function(check_manual_pages bin man programs)
  foreach(program ${programs})
    set(page ${man}/${program}.1.gz)
    if(NOT EXISTS ${page})
      message(FATAL_ERROR "${program} has no manual page ${page}")
    endif()
    read_gzip(${page} text)
    string(TOUPPER ${program} title)
    require_text("${text}" "\n.TH ${title} \"1\"" "${page} is no section 1 page of ${program}:\n${text}")
    require_text("${text}" "\n.SH NAME\n${program} \\- " "${page} has no NAME line:\n${text}")
    require_text("${text}" "\n.SH SYNOPSIS\n.B ${program}\n" "${page} has no synopsis:\n${text}")
    if(program STREQUAL "asteroids-bot")
      require_text("${text}" "<IP\\-Adresse>" "${page} does not name the bot's argument:\n${text}")
      continue()
    endif()
    # Every option the program names in its --help is in its page, as roff writes it
    # (the synopsis leaves its dashes as they are).
    execute_process(COMMAND ${bin}/${program} --help OUTPUT_VARIABLE help TIMEOUT 20)
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
    if(NOT options)
      message(FATAL_ERROR "${program} --help names no option")
    endif()
    string(REPLACE "\\-" "-" plain "${text}")
    foreach(option ${options})
      require_text("${plain}" "${option}" "${page} lacks ${option} of ${program} --help:\n${text}")
    endforeach()
  endforeach()
endfunction()
