# Compiler settings, the shared dependencies and the two precompiled headers.

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

find_program(CCACHE ccache)
if(CCACHE)
    # Paths are hashed relative to the checkout, so that several checkouts share one cache.
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_INODECACHE=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_DEPEND=1 ${CCACHE})
endif()

find_package(PkgConfig REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Network Svg Qml Test WebChannel WebEngineWidgets)
find_package(nlohmann_json REQUIRED)
find_package(GTest REQUIRED)

# A precompiled header serves only targets that are compiled with the same macros, so every target gets these. The
# linker drops the Qt libraries that a helper program does not use.
add_library(sollerin_settings INTERFACE)
target_include_directories(sollerin_settings INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(sollerin_settings INTERFACE Qt6::Widgets nlohmann_json::nlohmann_json)
target_compile_definitions(sollerin_settings INTERFACE QT_NO_KEYWORDS)
target_compile_options(sollerin_settings INTERFACE -pthread -pipe -Wall -Wextra -Werror -Wno-missing-field-initializers
    # With optimisation on, g++ 12 raises these inside its own standard library.
    -Wno-maybe-uninitialized -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
    -Wno-free-nonheap-object)
target_link_options(sollerin_settings INTERFACE -pthread -fuse-ld=mold -Wl,--as-needed)

set(common_headers
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <deque> <expected> <functional> <map> <memory>
    <mutex> <optional> <set> <span> <thread> <variant> <vector> <nlohmann/json.hpp>
    <QApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QImage> <QLabel> <QPainter> <QPointer> <QPushButton>
    <QRegularExpression> <QStringList> <QTimer> <QUrl> <QUuid> <QWidget>)

file(CONFIGURE OUTPUT empty.cpp CONTENT "// Gives every target at least one source.")
add_library(product_headers OBJECT ${PROJECT_BINARY_DIR}/empty.cpp)
target_link_libraries(product_headers PRIVATE sollerin_settings)
target_precompile_headers(product_headers PRIVATE ${common_headers})

# Test code is never optimised: it would only lengthen the build.
add_library(test_headers OBJECT ${PROJECT_BINARY_DIR}/empty.cpp)
target_link_libraries(test_headers PRIVATE sollerin_settings GTest::gmock GTest::gtest)
target_compile_options(test_headers PRIVATE -O0)
target_precompile_headers(test_headers PRIVATE ${common_headers} <gmock/gmock.h> <gtest/gtest.h>)

# Under a sanitizer, reports go to files in the build folder, one for each process.
if(CMAKE_BUILD_TYPE STREQUAL Debug AND CMAKE_CXX_FLAGS_DEBUG MATCHES "-fsanitize=")
    set(SOLLERIN_SANITIZER_REPORTS ${PROJECT_BINARY_DIR}/sanitizer-reports)
    file(MAKE_DIRECTORY ${SOLLERIN_SANITIZER_REPORTS})
    configure_file(cmake/SanitizerOptions.cpp.in sanitizer-options.cpp @ONLY)
    target_sources(sollerin_settings INTERFACE ${PROJECT_BINARY_DIR}/sanitizer-options.cpp)
endif()
