# VANTOREL_SANITIZE: the whole program and its tests compiled with the address and
# undefined-behaviour sanitizers, or with the thread sanitizer. Configured into its own
# build folder by `scripts/test --sanitize` (or `--sanitize=thread`) as a Debug build
# (assertions on) at -O1 with line tables only: quicker to build, the tests reasonably
# fast, stack traces still name files and lines.
if(VANTOREL_SANITIZE STREQUAL "address")
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VANTOREL_SANITIZE STREQUAL "thread")
  add_compile_options(-O1 -g1 -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(VANTOREL_SANITIZE)
  message(FATAL_ERROR "VANTOREL_SANITIZE is OFF, address or thread, not '${VANTOREL_SANITIZE}'")
endif()
