# The export table (api/qoraexports.def) is the one list of exported calls.
# On Linux the plain names of the calls marked as built are the only global
# symbols of the library; on Windows each built call is exported under its
# decorated name (name@bytes) and under its plain name.

# Sets out_var to the rows of the built calls, each "name:bytes:plain".
function(qora_built_calls table out_var)
  file(STRINGS ${table} lines REGEX "^QORA_CALL\\(")
  set(rows "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^QORA_CALL\\(([A-Za-z0-9_]+), *([0-9]+), *([A-Za-z0-9_]+), *BUILT\\)")
      list(APPEND rows "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}:${CMAKE_MATCH_3}")
    endif()
  endforeach()
  set(${out_var} "${rows}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
endfunction()

function(qora_write_version_script table out)
  qora_built_calls(${table} rows)
  set(names "")
  foreach(row IN LISTS rows)
    string(REPLACE ":" ";" row "${row}")
    list(GET row 2 plain)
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
  qora_built_calls(${table} rows)
  set(content "LIBRARY qoraio32.dll\nEXPORTS\n")
  foreach(row IN LISTS rows)
    string(REPLACE ":" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 bytes)
    list(GET row 2 plain)
    string(APPEND content "  ${name}@${bytes}\n  ${plain} = ${name}@${bytes}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${content}")
endfunction()
