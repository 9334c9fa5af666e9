# The host build: the same core over the Linux sandbox, qxpack, tests,
# benchmarks and fuzzers.
include(GNUInstallDirs)

option(QX_SANITIZE "Build the host targets with AddressSanitizer and UBSan" OFF)
option(QX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(QX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

set(QX_HOST_PLATFORM_SOURCES
  src/platform/host/sandbox.cpp
  src/platform/host/platform_host.cpp
  src/platform/host/registry_file.cpp
)
# The host's answers to the user-interface entry points and its program
# runner, the counterparts of src/ui/win32/.
set(QX_HOST_UI_SOURCES
  src/ui/host/ui_host.cpp
  src/ui/host/program_runner.cpp
)
add_library(qxcore STATIC ${QX_CORE_SOURCES} ${QX_HOST_PLATFORM_SOURCES} ${QX_HOST_UI_SOURCES})
target_include_directories(qxcore PUBLIC src)
target_compile_options(qxcore PRIVATE ${QX_WARNINGS})

# Authoring side: the encoder and the setup-file model, never in the stub.
add_library(qxauthor STATIC
  src/payload/lzhuf_encode.cpp
  src/payload/lzhuf_match.cpp
  src/payload/record_writer.cpp
  src/authoring/script_text.cpp
  src/authoring/script_lint.cpp
  src/authoring/stored_names.cpp
  src/authoring/dos_stamp.cpp
  src/authoring/setup_file.cpp
  src/authoring/builder.cpp
  src/authoring/unpack.cpp
  src/authoring/authenticode.cpp
  src/authoring/libcrypto.cpp
  src/authoring/starter_script.cpp
)
target_include_directories(qxauthor PUBLIC src)
find_package(Threads REQUIRED)
# libcrypto's headers only: the library is opened when a signature is first
# checked (src/authoring/libcrypto.h), not loaded with every run.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
target_include_directories(qxauthor PRIVATE ${OPENSSL_INCLUDE_DIR})
target_link_libraries(qxauthor PUBLIC qxcore Threads::Threads PRIVATE ${CMAKE_DL_LIBS})
target_compile_options(qxauthor PRIVATE ${QX_WARNINGS})

add_subdirectory(tools/qxpack)

# cmake --install: qxpack in bin/, its man page, and the stub, built by the
# win32 preset, in share/qxsetup/, where qxpack build looks for it.
set(QX_STUB "${PROJECT_SOURCE_DIR}/build/win32/bin/qxsetup.exe" CACHE FILEPATH
    "the built stub that cmake --install and the package place in share/qxsetup/")
install(CODE "
  if(NOT EXISTS \"${QX_STUB}\")
    message(FATAL_ERROR \"The stub ${QX_STUB} is not built: run scripts/build win32 first, or set QX_STUB\")
  endif()")
install(FILES "${QX_STUB}" DESTINATION ${CMAKE_INSTALL_DATADIR}/qxsetup)

# scripts/package: a Debian package of what cmake --install places.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qxsetup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qxsetup developers <qxsetup@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds self-contained setup programs for 32-bit Windows")
set(CPACK_PACKAGE_DESCRIPTION "qxpack packs an application (a setup script, a licence and its files) \
behind the qxsetup stub into one Windows setup program, and lints, lists, verifies, signs and \
simulates setup files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, so not found by the shared-library scan.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode")
include(CPack)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests)
endif()
add_subdirectory(bench)
if(QX_FUZZ)
  add_subdirectory(fuzz)
endif()
