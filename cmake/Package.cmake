# The Debian package, made with `cpack -G DEB` in the build folder: the program and its two
# libraries in /usr/lib/zade (they find each other through $ORIGIN, and the program finds the
# module next to itself), /usr/bin/zade, the browser client in /usr/share/zade/web, the docs,
# /etc/zade/zade.ini, /etc/default/zade and the systemd unit. The maintainer scripts create
# the zade system user and /var/lib/zade. The libraries' packages are found by dpkg-shlibdeps.
include(GNUInstallDirs)
set(ZADE_LIBDIR lib/zade)
set_target_properties(zade zade_suite zade_module PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS zade RUNTIME DESTINATION ${ZADE_LIBDIR})
install(TARGETS zade_suite zade_module LIBRARY DESTINATION ${ZADE_LIBDIR})
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${ZADE_LIBDIR}/zade \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/zade\" SYMBOLIC)")
install(DIRECTORY web/ DESTINATION share/zade/web)
install(FILES README.md docs/admin.md docs/users.md docs/api.md DESTINATION share/doc/zade)
install(DIRECTORY docs/ DESTINATION share/doc/zade FILES_MATCHING PATTERN "*.conf")
# Configuration and the unit live outside /usr whatever the prefix.
install(FILES packaging/zade.ini DESTINATION /etc/zade)
install(FILES packaging/default DESTINATION /etc/default RENAME zade)
install(FILES packaging/zade.service packaging/zade-backup.service packaging/zade-backup.timer
        DESTINATION /lib/systemd/system)
install(PROGRAMS packaging/zade-copia packaging/zade-actualizar-base DESTINATION ${ZADE_LIBDIR})

# The administrator's edits of these survive upgrades.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/zade/zade.ini\n/etc/default/zade\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})  # the program's own (project())
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZADE - Módulo de Ahorros: ahorros de los empleados, servidos al navegador")
set(CPACK_PACKAGE_CONTACT "Administración de ZADE <zade@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The debugging symbols stay in the build folder; the package carries the stripped files.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
# What the libraries do not say: the user tools, the unit helpers, the fonts the reports are
# drawn with, and the client tools the PostgreSQL backups run.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, init-system-helpers, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "postgresql-client, nginx")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/prerm ${CMAKE_SOURCE_DIR}/packaging/postrm
  ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
