# Included by ctest after the discovered tests of this folder: labels the threaded cases for the tsan
# preset.
foreach(test IN LISTS engine_threads_test_TESTS)
    set_tests_properties("${test}" PROPERTIES LABELS "unit;tsan")
endforeach()
