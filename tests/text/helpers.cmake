# A small program the text tests run under other locales, to see the code page a real process picks up.
if(TARGET jumelor_text_tests AND NOT WIN32)
  add_executable(jumelor_print_encoding ${CMAKE_CURRENT_LIST_DIR}/helper/print_encoding.cpp)
  target_link_libraries(jumelor_print_encoding PRIVATE jumelor_reference)
  add_dependencies(jumelor_text_tests jumelor_print_encoding)
  target_compile_definitions(jumelor_text_tests_objects PRIVATE
    JUMELOR_PRINT_ENCODING="$<TARGET_FILE:jumelor_print_encoding>")
endif()
