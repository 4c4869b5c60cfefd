# Installation layout and the Debian package (make package):
#   /usr/lib/pixadro/         the program and the help browser's library it loads from its own folder
#   /usr/bin/pixadro          a link to the program
#   /usr/share/pixadro/       db/ (schema and demo data), scripts/create-database, manual/
#   /usr/share/applications, icons, metainfo, man page, doc/pixadro (copyright, changelog)
include(GNUInstallDirs)

# The package is made from the targets `make package` builds, not from everything (benchmarks, tests).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(PIXADRO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(PIXADRO_PROGRAM_DIR lib/pixadro)
set(PIXADRO_DATA_DIR share/pixadro)

install(TARGETS pixadro RUNTIME DESTINATION ${PIXADRO_PROGRAM_DIR})
install(TARGETS pixadro_navegador LIBRARY DESTINATION ${PIXADRO_PROGRAM_DIR})

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${PIXADRO_PROGRAM_DIR}/pixadro ${CMAKE_BINARY_DIR}/packaging/pixadro SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/pixadro DESTINATION bin)

install(FILES ${CMAKE_SOURCE_DIR}/db/schema.sql ${CMAKE_SOURCE_DIR}/db/demo-data.sql DESTINATION ${PIXADRO_DATA_DIR}/db)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/create-database DESTINATION ${PIXADRO_DATA_DIR}/scripts)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/manual/ DESTINATION ${PIXADRO_DATA_DIR}/manual)

install(FILES ${PIXADRO_PACKAGING_DIR}/pixadro.desktop DESTINATION share/applications)
install(FILES ${PIXADRO_PACKAGING_DIR}/pixadro.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PIXADRO_PACKAGING_DIR}/icons/pixadro.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PIXADRO_PACKAGING_DIR}/icons/pixadro-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME pixadro.png)
endforeach()

# Debian wants the man page and the changelog compressed, without a time stamp.
find_program(GZIP gzip)
if(GZIP)
    foreach(pair "pixadro.1;pixadro.1.gz;share/man/man1" "changelog;changelog.Debian.gz;share/doc/pixadro")
        list(GET pair 0 from)
        list(GET pair 1 to)
        list(GET pair 2 where)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${to}
            COMMAND ${GZIP} -9nc ${PIXADRO_PACKAGING_DIR}/${from} > ${CMAKE_BINARY_DIR}/packaging/${to}
            DEPENDS ${PIXADRO_PACKAGING_DIR}/${from})
        list(APPEND PIXADRO_COMPRESSED ${CMAKE_BINARY_DIR}/packaging/${to})
        install(FILES ${CMAKE_BINARY_DIR}/packaging/${to} DESTINATION ${where})
    endforeach()
    add_custom_target(pixadro_package_files DEPENDS ${PIXADRO_COMPRESSED})
endif()
install(FILES ${PIXADRO_PACKAGING_DIR}/copyright DESTINATION share/doc/pixadro)
install(FILES ${PIXADRO_PACKAGING_DIR}/lintian-overrides DESTINATION share/lintian/overrides RENAME pixadro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixadro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The first packaging of this version: pixadro_<version>-1.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Pixadro maintainers <maintainers@users.noreply.c-seed-b6e613fd.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture registry for a small business's records")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pixadro keeps the pictures of the products, product groups and registry
 entries of a shop's management database (Firebird or SQL Server). The
 operator picks a record, loads a JPEG or a webcam frame, drags a rectangle
 over it and saves that cut-out in the database; stored pictures are
 searched, previewed and deleted. Several workstations can share one
 Firebird server. The operator's manual is in Portuguese.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the shared-library scan cannot see them: the embedded Firebird engine and
# Qt's ODBC driver (SQL Server through FreeTDS).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, libqt6sql6-odbc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-utils, tdsodbc, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
