# Fuzz targets of the programs' outside inputs.
#
# zmt_add_fuzz_target(<name> SOURCES <files...> [LIBS <targets...>] CORPUS <folder>
#                     [DICT <file>])
#
# The sources define the target's entry point LLVMFuzzerTestOneInput. It is built
# - with ZMT_FUZZ (clang): as the libFuzzer program <name>; scripts/fuzz.sh runs every one
#   of them from its seed corpus <folder> (and with its dictionary);
# - with BUILD_TESTING: as the plain program <name>_replay, which runs every file of the
#   seed corpus through the entry point; CTest runs it as the test <name>_corpus, so that
#   every seed (and every input a fuzzer once found) stays harmless in the sanitizer build.
function(zmt_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "CORPUS;DICT" "SOURCES;LIBS" ${ARGN})
    if(ZMT_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY ZMT_FUZZ_TARGETS
            "${name}\t$<TARGET_FILE:${name}>\t${ARG_CORPUS}\t${ARG_DICT}")
        if(NOT TARGET zmt_fuzz_targets)
            add_custom_target(zmt_fuzz_targets)
        endif()
        add_dependencies(zmt_fuzz_targets ${name})
    endif()
    if(BUILD_TESTING)
        add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
        target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
        add_test(NAME ${name}_corpus COMMAND ${name}_replay ${ARG_CORPUS})
        set_tests_properties(${name}_corpus PROPERTIES
            ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
            TIMEOUT 300)
    endif()
endfunction()

# Lists the fuzz targets for scripts/fuzz.sh: one line per target with its name, program,
# seed corpus and dictionary, separated by tabs. Called once, after every target is added.
function(zmt_write_fuzz_manifest)
    if(NOT ZMT_FUZZ)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY ZMT_FUZZ_TARGETS)
    list(JOIN targets "\n" lines)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets.tsv CONTENT "${lines}\n")
endfunction()
