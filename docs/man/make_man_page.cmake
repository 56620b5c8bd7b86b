cmake_minimum_required(VERSION 3.25)
# Writes the tool's manual page: TEMPLATE with @COMMANDS@ replaced by one subsection per
# command of `TOOL --help`, each with the command's summary and its `--help` text, and
# @VERSION@ by VERSION.
#   cmake -DTOOL=dactyra -DTEMPLATE=dactyra.1.in -DOUTPUT=dactyra.1 -DVERSION=1.2.0.2 -P ...

# Text as roff prints it unchanged: backslashes and hyphens escaped (a plain "-" may be set
# as a hyphen, and the options must read as typed), a leading "." or "'" kept from being
# taken for a request.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(run_tool out)
  execute_process(COMMAND ${TOOL} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} exited with ${status}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_tool(list --help)
string(REPLACE "\n" ";" lines "${list}")
set(commands "")
foreach(line IN LISTS lines)
  # "  db info                  record count, ..." : the command's words, then its summary.
  if(line MATCHES "^  ([a-z0-9-]+( [a-z0-9-]+)*)  +([^ ].*)$")
    set(words "${CMAKE_MATCH_1}")
    set(summary "${CMAKE_MATCH_3}")
    string(REPLACE " " ";" arguments "${words}")
    run_tool(help ${arguments} --help)
    string(STRIP "${help}" help)
    roff_text(words "${words}")
    roff_text(summary "${summary}")
    roff_text(help "${help}")
    string(APPEND commands ".SS \"dactyra ${words}\"\n${summary}.\n.PP\n.nf\n${help}\n.fi\n")
  endif()
endforeach()
if(commands STREQUAL "")
  message(FATAL_ERROR "${TOOL} --help lists no commands")
endif()

file(READ ${TEMPLATE} page)
string(REPLACE "@COMMANDS@\n" "${commands}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
