# The export table (api/qoraexports.def) is the one list of exported calls.
# On Linux the plain names of the calls marked as built are the only global
# symbols of the library; on Windows each built call is exported under its
# decorated name (name@bytes) and under its plain name.

# Sets decorated_var and plain_var to the built calls' decorated names
# (name@bytes) and plain names, as two lists in step.
function(qora_built_calls table decorated_var plain_var)
  file(STRINGS ${table} lines REGEX "^QORA_CALL\\(")
  set(decorated "")
  set(plain "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^QORA_CALL\\(([A-Za-z0-9_]+), *([0-9]+), *([A-Za-z0-9_]+), *BUILT\\)")
      list(APPEND decorated "${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
      list(APPEND plain "${CMAKE_MATCH_3}")
    endif()
  endforeach()
  set(${decorated_var} "${decorated}" PARENT_SCOPE)
  set(${plain_var} "${plain}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
endfunction()

function(qora_write_version_script table out)
  qora_built_calls(${table} decorated plains)
  set(names "")
  foreach(plain IN LISTS plains)
    string(APPEND names "    ${plain};\n")
  endforeach()
  set(content "{\n")
  if(names)
    string(APPEND content "  global:\n${names}")
  endif()
  string(APPEND content "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${content}")
endfunction()

# The module definition: the stdcall symbol name@bytes exported as it is, and
# the plain name as its alias.
function(qora_write_module_definition table out)
  qora_built_calls(${table} decorated plains)
  set(content "LIBRARY qoraio32.dll\nEXPORTS\n")
  foreach(symbol plain IN ZIP_LISTS decorated plains)
    string(APPEND content "  ${symbol}\n  ${plain} = ${symbol}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${content}")
endfunction()
