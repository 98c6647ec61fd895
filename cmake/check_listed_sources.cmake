# kolvar_check_listed_sources(DIR LIST_FILE SOURCE...)
# Fails configuration when a .cpp file below DIR is not among SOURCE...
# (paths relative to DIR), naming each such file and the list it belongs in.
# A source that is globbed into nothing would otherwise build into nothing
# and its tests would never run, without a word.
function(kolvar_check_listed_sources dir list_file)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp)
  set(unlisted "")
  foreach(file IN LISTS found)
    if(NOT file IN_LIST ARGN)
      string(APPEND unlisted "  ${file}\n")
    endif()
  endforeach()
  if(unlisted)
    message(FATAL_ERROR "These sources are in no list of ${list_file}; add each to the list of the program "
                        "it belongs to (unit, end-to-end, concurrency or support):\n${unlisted}")
  endif()
endfunction()
