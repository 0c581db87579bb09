# Compiles the public root certificates of Debian's ca-certificates package into lv_content.
# The package's own folder is read rather than /etc/ssl/certs/ca-certificates.crt: that bundle also
# carries whatever roots were added on the build machine, and the product must not trust those.
set(LV_CA_ROOTS_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH "Folder of the public root certificates compiled in")

file(GLOB LV_CA_ROOT_FILES CONFIGURE_DEPENDS "${LV_CA_ROOTS_DIR}/*.crt")
list(SORT LV_CA_ROOT_FILES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LV_CA_ROOT_FILES})
list(LENGTH LV_CA_ROOT_FILES LV_CA_ROOT_COUNT)
if(LV_CA_ROOT_COUNT LESS 10)
  message(FATAL_ERROR "No public root certificates in ${LV_CA_ROOTS_DIR}: install Debian's ca-certificates package")
endif()

set(LV_CA_ROOTS_PEM "")
foreach(root ${LV_CA_ROOT_FILES})
  file(READ "${root}" pem)
  string(APPEND LV_CA_ROOTS_PEM "${pem}\n")
endforeach()
if(LV_CA_ROOTS_PEM MATCHES "\\)lvca\"")
  message(FATAL_ERROR "A root certificate file holds the literal's closing delimiter")
endif()

set(LV_CA_ROOTS_CPP "${CMAKE_BINARY_DIR}/generated/ca_roots_data.cpp")
file(CONFIGURE OUTPUT "${LV_CA_ROOTS_CPP}" CONTENT [==[// Written by CMake from @LV_CA_ROOT_COUNT@ files in @LV_CA_ROOTS_DIR@.
#include "content/ca_roots.h"

namespace lv::content {

std::string_view embedded_ca_roots() {
  static constexpr char kRoots[] = R"lvca(@LV_CA_ROOTS_PEM@)lvca";
  return {kRoots, sizeof kRoots - 1};
}

}  // namespace lv::content
]==] @ONLY)
target_sources(lv_content PRIVATE "${LV_CA_ROOTS_CPP}")
# Apart from the library's batch: a literal past the standard's length, which clang-tidy would report.
set_source_files_properties("${LV_CA_ROOTS_CPP}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
