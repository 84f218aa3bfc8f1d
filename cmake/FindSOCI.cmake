# SOCI, which the distribution ships without a CMake or pkg-config description: its core and the
# two back ends the suite speaks (SQLite and PostgreSQL), with the version its header declares.
#   find_package(SOCI 4.0 REQUIRED)  ->  SOCI::core, SOCI::sqlite3, SOCI::postgresql, SOCI_VERSION
find_path(SOCI_INCLUDE_DIR soci/soci.h)
find_library(SOCI_CORE_LIBRARY soci_core)
find_library(SOCI_SQLITE3_LIBRARY soci_sqlite3)
find_library(SOCI_POSTGRESQL_LIBRARY soci_postgresql)
if(SOCI_INCLUDE_DIR AND EXISTS ${SOCI_INCLUDE_DIR}/soci/version.h)
  # "#define SOCI_VERSION 400003": major * 100000 + minor * 100 + patch.
  file(STRINGS ${SOCI_INCLUDE_DIR}/soci/version.h soci_version_line REGEX "^#define SOCI_VERSION [0-9]+")
  string(REGEX REPLACE "^#define SOCI_VERSION ([0-9]+).*" "\\1" soci_number "${soci_version_line}")
  math(EXPR soci_major "${soci_number} / 100000")
  math(EXPR soci_minor "${soci_number} / 100 % 1000")
  math(EXPR soci_patch "${soci_number} % 100")
  set(SOCI_VERSION ${soci_major}.${soci_minor}.${soci_patch})
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SOCI
  REQUIRED_VARS SOCI_CORE_LIBRARY SOCI_SQLITE3_LIBRARY SOCI_POSTGRESQL_LIBRARY SOCI_INCLUDE_DIR
  VERSION_VAR SOCI_VERSION)
if(SOCI_FOUND)
  foreach(part core sqlite3 postgresql)
    string(TOUPPER ${part} upper)
    if(NOT TARGET SOCI::${part})
      add_library(SOCI::${part} UNKNOWN IMPORTED)
      set_target_properties(SOCI::${part} PROPERTIES IMPORTED_LOCATION ${SOCI_${upper}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${SOCI_INCLUDE_DIR})
    endif()
  endforeach()
endif()
mark_as_advanced(SOCI_INCLUDE_DIR SOCI_CORE_LIBRARY SOCI_SQLITE3_LIBRARY SOCI_POSTGRESQL_LIBRARY)
