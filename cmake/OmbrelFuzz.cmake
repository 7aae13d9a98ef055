# libFuzzer targets of the program's units, one per line of the table: target,
# source, library. Built only with -DOMBREL_FUZZ=ON and clang; scripts/fuzz.sh
# configures such a tree and runs them. libKestrel's targets are a project of
# their own (tests/plugin/fuzz, scripts/fuzz-plugin.sh).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "OMBREL_FUZZ needs clang (libFuzzer)")
endif()

set(OMBREL_FUZZ_TARGETS
    "tavo_header_fuzz|tests/platform/tavo/fuzz/header_fuzz.cpp|ombrel_mq"
    "tcp_framing_fuzz|tests/TCP/fuzz/framing_fuzz.cpp|ombrel_tcp"
    "project_files_fuzz|tests/project/fuzz/project_files_fuzz.cpp|ombrel_project"
    "project_tree_fuzz|tests/platform/serializer/fuzz/tree_fuzz.cpp|platform_serializer"
    "text_parsers_fuzz|tests/evaluation/fuzz/text_parsers_fuzz.cpp|ombrel_evaluation"
    "visualization_requests_fuzz|tests/visualization/fuzz/requests_fuzz.cpp|ombrel_visualization"
    "web_requests_fuzz|tests/web/fuzz/visualization_request_fuzz.cpp|ombrel_web"
    "digest_authorization_fuzz|tests/web/fuzz/digest_authorization_fuzz.cpp|ombrel_web")
foreach(row IN LISTS OMBREL_FUZZ_TARGETS)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 target)
  list(GET fields 1 source)
  list(GET fields 2 library)
  add_executable(${target} ${source})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${library})
endforeach()
