# zmt_add_test(<name> SOURCES <files...> LIBS <targets...> [THREADED] [SERIAL])
# One GoogleTest executable; every test case is registered with CTest. Windows are
# tested on Qt's offscreen platform, so the harness sets it for every test. THREADED marks
# tests whose code runs on several threads: they carry the CTest label "threaded", and the
# target threaded_tests builds them (scripts/tsan.sh runs them under ThreadSanitizer).
# SERIAL marks tests of several processes that keep to real-time answer limits (a program
# and the devices it talks to through the host): CTest runs them with no other test beside.
include(GoogleTest)

function(zmt_add_test name)
    cmake_parse_arguments(ARG "THREADED;SERIAL" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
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
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp"
            TIMEOUT 120
            ${labels}
            ${serial})
endfunction()
