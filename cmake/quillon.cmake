# Helpers shared by every folder's CMakeLists.txt.

function(quillon_add_subdirectories parent)
    file(GLOB children LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/${parent}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
        endif()
    endforeach()
endfunction()

# quillon_library(NAME SOURCES ... [DEPS ...]): the static library quillon_NAME of one src/ folder.
# Headers are included by module ("engine/engine.h"), so the include root is src/.
function(quillon_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(quillon_${name} STATIC ${ARG_SOURCES})
    target_include_directories(quillon_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(quillon_${name} PUBLIC ${ARG_DEPS})
endfunction()

# quillon_test(NAME SOURCES ... [DEPS ...] [LABELS ...]): one GoogleTest executable, its cases
# discovered by ctest. The label "tsan" marks the threaded tests that the tsan preset builds (target
# quillon_tsan_tests) and runs; "e2e" marks tests that need the desktop stack of scripts/test.sh.
function(quillon_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    set(labels unit ${ARG_LABELS})
    if("tsan" IN_LIST ARG_LABELS)
        add_dependencies(quillon_tsan_tests ${name})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" TEST_LIST ${name}_TESTS)
    # Test discovery writes a list-valued LABELS property as separate words, so the labels are set
    # by a script of our own that ctest runs after the discovered cases are known.
    set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${label_script}"
        "foreach(test IN LISTS ${name}_TESTS)\n"
        "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()

# quillon_benchmark(NAME SOURCES ... [DEPS ...]): one Google Benchmark executable.
function(quillon_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/bench")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# The built-in kit is generated into <build>/Resources/Kit, beside the program, so that the
# program's resources lookup finds it both in the build tree and in an installed copy.
function(quillon_kit_for target)
    if(TARGET quillon_kit_files)
        add_dependencies(${target} quillon_kit_files)
    endif()
endfunction()
