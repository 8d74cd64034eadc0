# project_options(<target>): the settings every target of ours shares.
function(project_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # Every include of ours is written from the repository's root: "convertimg/core/Image.h".
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(CONVIMG_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer
                                            -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(CONVIMG_TSAN)
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  if(CONVIMG_FUZZ)
    # Coverage for libFuzzer in every library the fuzz targets link.
    target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link)
  endif()
endfunction()
