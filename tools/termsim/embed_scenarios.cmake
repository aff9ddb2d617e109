# Writes the built-in scenarios into a C++ file, so the simulator carries
# them in its binary and finds them whatever directory it runs from.
#   cmake -DDIR=<scenarios dir> -DNAMES=<a,b,...> -DOUTPUT=<file.cpp> -P embed_scenarios.cmake
# Each script becomes a string of its bytes in hexadecimal escapes, so no
# character of a script can end the literal early.
string(REPLACE "," ";" NAMES "${NAMES}")
set(body "// Generated from tools/termsim/scenarios/ by embed_scenarios.cmake.\n")
string(APPEND body "#include \"tools/termsim/script.h\"\n\n")
string(APPEND body "const std::vector<BuiltinScenario>& BuiltinScenarios() {\n")
string(APPEND body "    static const std::vector<BuiltinScenario> scenarios = {\n")
foreach(name IN LISTS NAMES)
  file(READ ${DIR}/${name}.txt hex HEX)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  # One literal a line of the script: compilers limit a line's length.
  string(REPLACE "\\x0a" "\\x0a\"\n            \"" escaped "${escaped}")
  string(APPEND body "        {\"${name}\",\n            \"${escaped}\"},\n")
endforeach()
string(APPEND body "    };\n    return scenarios;\n}\n")
# Written only when changed, so an unchanged script rebuilds nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${body}")
