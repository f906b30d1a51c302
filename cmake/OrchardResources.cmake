# orchard_add_resources(TARGET MANIFEST manifest [DEPENDS files...])
# Packs the resources a manifest lists (platform/storage/tools/ResourcePacker.cpp
# describes the form) and appends them to the target's executable after every
# link. The files the manifest names are given as DEPENDS, so that changing one
# packs again.
function(orchard_add_resources target)
  cmake_parse_arguments(R "" "MANIFEST" "DEPENDS" ${ARGN})
  if(NOT R_MANIFEST)
    message(FATAL_ERROR "orchard_add_resources(${target}): MANIFEST is required")
  endif()
  get_filename_component(manifest ${R_MANIFEST} ABSOLUTE)
  set(packed ${CMAKE_CURRENT_BINARY_DIR}/${target}.rsrc)
  add_custom_command(OUTPUT ${packed}
    COMMAND orchard_rpack ${manifest} -o ${packed}
    DEPENDS orchard_rpack ${manifest} ${R_DEPENDS}
    COMMENT "Packing the resources of ${target}"
    VERBATIM)
  add_custom_target(${target}_resources DEPENDS ${packed})
  add_dependencies(${target} ${target}_resources)
  # New resources relink the target, which appends them again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${packed})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND orchard_rpack ${manifest} --append-to $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
