# The functions that each folder's CMakeLists.txt is written in. All take these options:
#   DEPENDS   our own targets, and Qt modules beyond Widgets (Qt6::Network)
#   PACKAGES  pkg-config names
#   LIBRARIES plain library names, for packages that have no pkg-config file
#   SOURCES   where the default, every .cpp below the folder, is not wanted

set(SOLLERIN_BUNDLE ${PROJECT_BINARY_DIR}/Sollerin.app)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Info.plist.in ${SOLLERIN_BUNDLE}/Contents/Info.plist @ONLY)

add_custom_target(bundle_resources)
add_custom_target(bundle ALL)
add_dependencies(bundle bundle_resources)
add_custom_target(benchmarks)

function(sollerin_add_folders)
    foreach(top IN LISTS ARGN)
        file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${top}/CMakeLists.txt)
        list(FILTER lists EXCLUDE REGEX "/node_modules/")
        foreach(list IN LISTS lists)
            cmake_path(GET list PARENT_PATH folder)
            add_subdirectory(${folder})
        endforeach()
    endforeach()
endfunction()

# Every .cpp below the current folder, except in folders that have a CMakeLists.txt of their own.
function(sollerin_folder_sources result)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
    file(GLOB_RECURSE nested RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} */CMakeLists.txt)
    foreach(list IN LISTS nested)
        cmake_path(GET list PARENT_PATH folder)
        list(FILTER sources EXCLUDE REGEX "^${folder}/")
    endforeach()
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

macro(sollerin_parse_options)
    cmake_parse_arguments(arg "DESKTOP;PAIR" "FOLDER" "DEPENDS;PACKAGES;LIBRARIES;SOURCES" ${ARGN})
    set(sources ${arg_SOURCES})
    if(NOT sources)
        sollerin_folder_sources(sources)
    endif()
endmacro()

macro(sollerin_configure target headers)
    target_link_libraries(${target} PUBLIC sollerin_settings ${arg_DEPENDS} PRIVATE ${arg_LIBRARIES})
    foreach(package IN LISTS arg_PACKAGES)
        if(NOT TARGET PkgConfig::${package})
            pkg_check_modules(${package} REQUIRED QUIET IMPORTED_TARGET GLOBAL ${package})
        endif()
        target_link_libraries(${target} PRIVATE PkgConfig::${package})
    endforeach()
    target_precompile_headers(${target} REUSE_FROM ${headers})
endmacro()

# A static library of the folder's sources, main.cpp aside.
function(sollerin_library name)
    sollerin_parse_options(${ARGN})
    list(REMOVE_ITEM sources main.cpp)
    add_library(${name} STATIC ${sources} ${PROJECT_BINARY_DIR}/empty.cpp)
    sollerin_configure(${name} product_headers)
    set(folder_has_library TRUE PARENT_SCOPE)
endfunction()

# A program in the bundle, in Contents/MacOS unless FOLDER names another folder below Contents. After a
# sollerin_library in the same folder it is made of main.cpp alone.
function(sollerin_program name)
    sollerin_parse_options(${ARGN})
    if(folder_has_library AND NOT arg_SOURCES)
        set(sources main.cpp)
    endif()
    if(NOT arg_FOLDER)
        set(arg_FOLDER MacOS)
    endif()
    add_executable(${name} ${sources})
    sollerin_configure(${name} product_headers)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SOLLERIN_BUNDLE}/Contents/${arg_FOLDER})
    add_dependencies(bundle ${name})
endfunction()

# A program that only the build or the tests run. It lands in the build folder's "tools".
function(sollerin_tool name)
    sollerin_parse_options(${ARGN})
    add_executable(${name} ${sources})
    sollerin_configure(${name} product_headers)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
endfunction()

# sollerin_resources(NAME TO Resources/avatars FILES patterns...) copies files, keeping their paths below the current
# folder, to a folder below Contents. For generated files, add their target to bundle_resources.
function(sollerin_resources name)
    cmake_parse_arguments(arg "" "TO" "FILES" ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${arg_FILES})
    foreach(file IN LISTS files)
        set(copy ${SOLLERIN_BUNDLE}/Contents/${arg_TO}/${file})
        add_custom_command(OUTPUT ${copy} DEPENDS ${file}
                           COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${copy})
        list(APPEND copies ${copy})
    endforeach()
    add_custom_target(${name} DEPENDS ${copies})
    add_dependencies(bundle_resources ${name})
endfunction()

# A library of fakes and fixtures.
function(sollerin_test_library name)
    sollerin_parse_options(${ARGN})
    add_library(${name} STATIC ${sources} ${PROJECT_BINARY_DIR}/empty.cpp)
    list(APPEND arg_DEPENDS GTest::gmock GTest::gtest)
    sollerin_configure(${name} test_headers)
    target_compile_options(${name} PRIVATE -O0)
endfunction()

macro(sollerin_test_program target on_desktop)
    add_executable(${target} ${ARGN})
    sollerin_configure(${target} test_headers)
    target_link_libraries(${target} PRIVATE test_main)
    target_compile_options(${target} PRIVATE -O0)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
    add_dependencies(${target} bundle_resources)
    if(${on_desktop})
        target_link_libraries(${target} PRIVATE test_main_desktop)
        add_test(NAME ${target} COMMAND_EXPAND_LISTS
                 COMMAND ${PROJECT_SOURCE_DIR}/scripts/desktop $<$<BOOL:${arg_PAIR}>:--pair> $<TARGET_FILE:${target}>)
        set_tests_properties(${target} PROPERTIES LABELS desktop PROCESSORS 3)
    else()
        target_link_libraries(${target} PRIVATE test_main_plain)
        add_test(NAME ${target} COMMAND ${target})
    endif()
    set_tests_properties(${target} PROPERTIES TIMEOUT 900)
endmacro()

# NAME_tests runs with a private home and no display, sound or bus. Files named *DesktopTest.cpp (all files, with
# DESKTOP) make NAME_desktop_tests, which runs inside scripts/desktop. Both see the build's bundle as their own.
# With PAIR that desktop also has the compatibility audio devices.
function(sollerin_tests name)
    sollerin_parse_options(${ARGN})
    set(desktop_sources ${sources})
    if(NOT arg_DESKTOP)
        list(FILTER desktop_sources INCLUDE REGEX "DesktopTest\\.cpp$")
    endif()
    list(REMOVE_ITEM sources ${desktop_sources} "")
    if(sources)
        sollerin_test_program(${name}_tests FALSE ${sources})
    endif()
    if(desktop_sources)
        sollerin_test_program(${name}_desktop_tests TRUE ${desktop_sources})
    endif()
endfunction()

# bench_NAME, made of SOURCES; see bench/support/Bench.h. scripts/bench runs each inside scripts/desktop.
function(sollerin_bench name)
    sollerin_parse_options(${ARGN})
    add_executable(bench_${name} ${sources})
    list(APPEND arg_DEPENDS bench_support)
    sollerin_configure(bench_${name} product_headers)
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench/bin)
    add_dependencies(bench_${name} bundle_resources)
    add_dependencies(benchmarks bench_${name})
endfunction()

# fuzz_NAME, made of SOURCES, which define fuzzOne; see tests/fuzz/driver/Fuzz.h. Its seeds are the files in the
# "seeds" folder beside the calling CMakeLists.txt.
function(sollerin_fuzz name)
    sollerin_parse_options(${ARGN})
    add_executable(fuzz_${name} ${sources})
    list(APPEND arg_DEPENDS fuzz_driver)
    sollerin_configure(fuzz_${name} product_headers)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
    add_test(NAME fuzz_${name} COMMAND fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/seeds)
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
endfunction()
