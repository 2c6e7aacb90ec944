# Compiler settings shared by every target of the project.

set(TESSARY_PRIVATE_NETWORK "${CMAKE_CURRENT_LIST_DIR}/../scripts/in-private-network")
find_program(TESSARY_DBUS_RUN_SESSION dbus-run-session REQUIRED)

function(tessary_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
    target_compile_definitions(${target} PRIVATE
        QT_NO_KEYWORDS
        QT_NO_CAST_FROM_ASCII
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
        QT_NO_CAST_TO_ASCII)
    if(TESSARY_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
            -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(TESSARY_BUILD_FUZZ)
        # Coverage feedback for libFuzzer in every library the fuzz targets link; the targets themselves add
        # the fuzzer's main.
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
            -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    endif()
endfunction()

# A test program registered with CTest, linked with the shared test support (tests/support) and GoogleTest's
# main. NETWORK marks a program that opens sockets: it runs only inside a private network namespace that holds
# nothing but loopback. DBUS runs it on a session bus of its own (dbus-run-session), never on the desktop's;
# with NETWORK as well, that bus lives inside the private network.
function(tessary_add_test name)
    cmake_parse_arguments(ARG "NETWORK;DBUS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tessary_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Tessary::TestSupport GTest::gtest_main)
    set(command $<TARGET_FILE:${name}>)
    if(ARG_DBUS)
        set(command ${TESSARY_DBUS_RUN_SESSION} -- ${command})
    endif()
    if(ARG_NETWORK)
        set(command ${TESSARY_PRIVATE_NETWORK} ${command})
    endif()
    add_test(NAME ${name} COMMAND ${command})
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    else()
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    endif()
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen"
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
