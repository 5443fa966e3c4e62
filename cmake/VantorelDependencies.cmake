# Every third-party library the project links, found once for all targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(yaml-cpp REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(TBB REQUIRED)
# The test helpers use GoogleTest, and one benchmark uses the test helpers.
if(VANTOREL_BUILD_TESTS OR VANTOREL_BUILD_BENCH)
  find_package(GTest REQUIRED)
endif()
if(VANTOREL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
find_package(Boost REQUIRED)
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ONIGURUMA REQUIRED IMPORTED_TARGET oniguruma)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

# cmark-gfm's extension library ships no .pc of its own.
find_library(CMARK_GFM_EXTENSIONS_LIB NAMES cmark-gfm-extensions REQUIRED)
if(NOT TARGET cmark_gfm_all)
  add_library(cmark_gfm_all INTERFACE)
  target_link_libraries(cmark_gfm_all INTERFACE PkgConfig::CMARK_GFM ${CMARK_GFM_EXTENSIONS_LIB})
endif()

# ONNX Runtime comes from the pinned npm package that scripts/setup unpacks.
set(VANTOREL_ORT_DIR "${CMAKE_SOURCE_DIR}/.deps/onnxruntime" CACHE PATH "ONNX Runtime headers and library")
if(NOT EXISTS "${VANTOREL_ORT_DIR}/lib/libonnxruntime.so.1")
  message(FATAL_ERROR "ONNX Runtime not found in ${VANTOREL_ORT_DIR}: run scripts/setup first")
endif()
if(NOT TARGET onnxruntime::onnxruntime)
  add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(onnxruntime::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${VANTOREL_ORT_DIR}/lib/libonnxruntime.so.1"
    IMPORTED_SONAME "libonnxruntime.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${VANTOREL_ORT_DIR}/include")
endif()

# The desktop shell: WebKitGTK window, embedded front end, update download.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
