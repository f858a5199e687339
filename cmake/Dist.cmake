# dist/<arch>/ holds each architecture's deliverables side by side, as a user installs them.
function(add_to_dist target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${DIST_DIR}/
    VERBATIM)
endfunction()
