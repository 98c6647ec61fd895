cmake_minimum_required(VERSION 3.25)
# Fails when a source includes a project header from a layer it may not use.
# Run as: cmake -DSOURCE_DIR=<src> -DSTAMP=<file> -P check_layers.cmake
#
# The layers, each allowed to use only those listed after it:
#   platform: (none)
#   script:   platform
#   bdn:      platform
#   image:    platform
#   pgs:      image platform
#   driver:   script bdn image pgs platform
#   inspect:  bdn script pgs image platform (the bdn and script readers for --against)
set(KOLVAR_LAYER_platform "platform")
set(KOLVAR_LAYER_script "script;platform")
set(KOLVAR_LAYER_bdn "bdn;platform")
set(KOLVAR_LAYER_image "image;platform")
set(KOLVAR_LAYER_pgs "pgs;image;platform")
set(KOLVAR_LAYER_driver "driver;script;bdn;image;pgs;platform")
set(KOLVAR_LAYER_inspect "inspect;bdn;script;pgs;image;platform")

set(violations "")
foreach(layer platform script bdn image pgs driver inspect)
  # Subfolders (image/quantiser/, say) belong to their layer.
  file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" used "${line}")
      if(NOT used IN_LIST KOLVAR_LAYER_${layer})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(APPEND violations "  ${shown}: ${layer}/ may not include ${used}/\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Layer check failed:\n${violations}")
endif()
file(TOUCH "${STAMP}")
