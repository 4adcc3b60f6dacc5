# Makes one manual page from a program's --help and --version with help2man, compressed as
# Debian keeps manual pages. With SUBCOMMANDS=ON the page gets a section of every subcommand's
# help ("PROGRAM help SUBCOMMAND"), the subcommands taken from the "Subcommands:" list of the
# program's --help.
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DNAME=... -DOUTPUT=DIR/NAME.1.gz
#         [-DSUBCOMMANDS=ON] -P man_page.cmake
get_filename_component(dir "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
file(MAKE_DIRECTORY "${dir}")

# Text shown as it stands (no filling) in roff: backslashes and dashes escaped, a leading dot
# or quote made harmless.
function(roff_literal text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(include_args)
if(SUBCOMMANDS)
  execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE overview RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT overview MATCHES "Subcommands:\n(( +[^\n]+\n)+)")
    message(FATAL_ERROR "${PROGRAM} --help lists no subcommands (status ${rc})")
  endif()
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "\n${CMAKE_MATCH_1}")
  set(section "[SUBCOMMANDS]\n")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    execute_process(COMMAND "${PROGRAM}" help ${name} OUTPUT_VARIABLE help RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} help ${name} failed with status ${rc}")
    endif()
    roff_literal("${help}" help)
    string(APPEND section ".SS ${name}\n.nf\n${help}.fi\n")
  endforeach()
  file(WRITE "${page}.include" "${section}")
  set(include_args "--include=${page}.include")
endif()

# help2man takes a synopsis from "Usage:" and its further lines from "or:"; the programs write
# "usage:" and indent the further lines. It sees the program through a wrapper of the same name
# that rewrites those lines.
get_filename_component(program_name "${PROGRAM}" NAME)
set(wrapper "${dir}/help2man-input/${program_name}")
file(CONFIGURE OUTPUT "${wrapper}" @ONLY CONTENT [=[
#!/bin/sh
out=$("@PROGRAM@" "$@") || exit $?
printf '%s\n' "$out" | awk '
  NR == 1 { more = sub(/^usage:/, "Usage:") }
  NR > 1 && more && /^   +[^ -]/ { sub(/^ +/, "  or: "); print; next }
  NR > 1 { more = 0 }
  { print }'
]=])
file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 "--name=${NAME}"
          ${include_args} "--output=${page}" "${wrapper}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM} (status ${rc})")
endif()
execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${page}")
endif()
