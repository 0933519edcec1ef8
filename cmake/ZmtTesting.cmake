# zmt_add_test(<name> SOURCES <files...> LIBS <targets...> [THREADED] [SERIAL])
# One GoogleTest executable; every test case is registered with CTest. Windows are
# tested on Qt's offscreen platform, so the harness sets it for every test. THREADED marks
# tests whose code runs on several threads: they carry the CTest label "threaded", and the
# target threaded_tests builds them (scripts/tsan.sh runs them under ThreadSanitizer).
# SERIAL marks tests of several processes that keep to real-time answer limits (a program
# and the devices it talks to through the host): CTest runs them with no other test beside.
include(GoogleTest)

# The sanitizer options and suppressions, built into every test program (a test's
# environment cannot carry them: the test discovery takes only one variable).
add_library(zmt_sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.cpp)
target_compile_definitions(zmt_sanitizer_options PRIVATE
    ZMT_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/lsan.supp"
    ZMT_TSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/tsan.supp")

function(zmt_add_test name)
    cmake_parse_arguments(ARG "THREADED;SERIAL" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} zmt_sanitizer_options GTest::gmock
        GTest::gtest_main)
    set(labels)
    if(ARG_THREADED)
        set(labels LABELS threaded)
        if(NOT TARGET threaded_tests)
            add_custom_target(threaded_tests)
        endif()
        add_dependencies(threaded_tests ${name})
    endif()
    set(serial)
    if(ARG_SERIAL)
        set(serial RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            ENVIRONMENT QT_QPA_PLATFORM=offscreen
            TIMEOUT 120
            ${labels}
            ${serial})
endfunction()
