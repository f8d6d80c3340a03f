# Scripts are bundled with the libraries that runtime/package-lock.json pins, so the app ships no node_modules.

find_program(NPM npm REQUIRED)
find_program(NODE node REQUIRED)

set(SOLLERIN_NODE_MODULES ${PROJECT_BINARY_DIR}/npm/node_modules)
set(manifests package.json package-lock.json .npmrc)
list(TRANSFORM manifests PREPEND ${PROJECT_SOURCE_DIR}/runtime/)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/npm)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/npm/installed DEPENDS ${manifests}
                   COMMAND ${CMAKE_COMMAND} -E copy ${manifests} .
                   COMMAND ${NPM} ci --ignore-scripts --prefer-offline --loglevel=error
                   COMMAND ${CMAKE_COMMAND} -E touch installed
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/npm COMMENT "Installing the scripts' libraries" VERBATIM)
add_custom_target(script_libraries DEPENDS ${PROJECT_BINARY_DIR}/npm/installed)

# sollerin_script(SOURCE DESTINATION [BROWSER]) bundles a module and all that it imports into one file. DESTINATION lies
# below the bundle's Contents, unless it is absolute. The result is a module for Node.js 18, or with BROWSER a classic
# script for a web view.
function(sollerin_script source destination)
    cmake_parse_arguments(arg "BROWSER" "" "" ${ARGN})
    set(platform node)
    if(arg_BROWSER)
        set(platform browser)
    endif()
    cmake_path(ABSOLUTE_PATH source)
    cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY ${SOLLERIN_BUNDLE}/Contents OUTPUT_VARIABLE output)
    file(RELATIVE_PATH name ${PROJECT_BINARY_DIR} ${output})
    string(REPLACE "Sollerin.app/Contents/Resources/" "" name ${name})
    string(MAKE_C_IDENTIFIER script_${name} target)

    set(bundler ${PROJECT_SOURCE_DIR}/cmake/features/bundle-script.cjs)
    set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${target}.d)
    add_custom_command(OUTPUT ${output} DEPFILE ${depfile}
                       DEPENDS ${source} ${bundler} ${PROJECT_SOURCE_DIR}/runtime/package-lock.json
                       COMMAND ${NODE} ${bundler} ${SOLLERIN_NODE_MODULES} ${platform} ${source} ${output} ${depfile}
                       COMMENT "Bundling ${name}" VERBATIM)
    add_custom_target(${target} DEPENDS ${output})
    add_dependencies(${target} script_libraries)
    add_dependencies(bundle_resources ${target})
endfunction()
