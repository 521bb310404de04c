# SPDX-License-Identifier: GPL-3.0-or-later
#
# What makes Tarnu Mail a desktop program besides its executable: the desktop file, the AppStream
# metadata, the icons, the manual page and the D-Bus service file. The build tree gets the files
# the program looks up at run time (the desktop file, and the icons in a hicolor tree under
# icons/); the installation lays everything down under the prefix; the Debian package is made from
# that installation (cpack, run by make deb).

find_program(TARNU_RSVG_CONVERT rsvg-convert)
if(NOT TARNU_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert renders the icon's PNG sizes and is missing "
                      "(Debian: apt-get install librsvg2-bin)")
endif()
find_program(TARNU_GZIP gzip REQUIRED)

# The newest release in the AppStream metadata and the newest entry of the package's changelog
# must both name the version being built; otherwise a release would describe another one.
file(STRINGS data/app.tarnu.Mail.metainfo.xml newest_release REGEX "<release " LIMIT_COUNT 1)
string(REGEX MATCH "version=\"([^\"]*)\"" newest_release "${newest_release}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "data/app.tarnu.Mail.metainfo.xml: the newest <release> is "
                      "'${CMAKE_MATCH_1}', not ${PROJECT_VERSION}")
endif()
file(STRINGS packaging/changelog newest_entry LIMIT_COUNT 1)
string(REGEX MATCH "^tarnu-mail \\(([^)]*)\\)" newest_entry "${newest_entry}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is '${CMAKE_MATCH_1}', "
                      "not ${PROJECT_VERSION}")
endif()

# cmake/translations.cmake puts the translations in, as build/app.tarnu.Mail.desktop.
configure_file(data/app.tarnu.Mail.desktop.in ${CMAKE_BINARY_DIR}/app.tarnu.Mail.desktop.in @ONLY)

# Icons, laid out as the hicolor theme wants them, so that the installation copies the tree as it
# is and the program finds its own icon in the build tree by adding icons/ to the theme's search
# path. The PNG sizes are rendered from the scalable icon, which stays their only source.
set(TARNU_ICON_TREE ${CMAKE_BINARY_DIR}/icons/hicolor)
configure_file(data/icons/app.tarnu.Mail.svg
               ${TARNU_ICON_TREE}/scalable/apps/app.tarnu.Mail.svg COPYONLY)
configure_file(data/icons/app.tarnu.Mail-symbolic.svg
               ${TARNU_ICON_TREE}/symbolic/apps/app.tarnu.Mail-symbolic.svg COPYONLY)
set(TARNU_GENERATED_DATA)
foreach(size 16 24 32 48 64 128 256 512)
  set(directory ${TARNU_ICON_TREE}/${size}x${size}/apps)
  add_custom_command(
    OUTPUT ${directory}/app.tarnu.Mail.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${TARNU_RSVG_CONVERT} --width=${size} --height=${size}
            --output=${directory}/app.tarnu.Mail.png ${CMAKE_SOURCE_DIR}/data/icons/app.tarnu.Mail.svg
    DEPENDS data/icons/app.tarnu.Mail.svg
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND TARNU_GENERATED_DATA ${directory}/app.tarnu.Mail.png)
endforeach()

# The manual page and the package's changelog, compressed as Debian wants them; -n leaves the
# time stamp out, so that the same sources give the same package.
configure_file(data/tarnu-mail.1.in ${CMAKE_BINARY_DIR}/man/tarnu-mail.1 @ONLY)
configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog COPYONLY)
foreach(file man/tarnu-mail.1 doc/changelog)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${file}.gz
    COMMAND ${TARNU_GZIP} -9 -n -f -k ${CMAKE_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_BINARY_DIR}/${file}
    VERBATIM)
  list(APPEND TARNU_GENERATED_DATA ${CMAKE_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(tarnu-data ALL DEPENDS ${TARNU_GENERATED_DATA})

# Installation.
install(TARGETS tarnu-mail RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tarnu-bridge
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarnu-mail/web-process-extensions)
install(FILES ${CMAKE_BINARY_DIR}/Info.json DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnu-mail)
install(FILES ${CMAKE_BINARY_DIR}/app.tarnu.Mail.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/app.tarnu.Mail.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${TARNU_ICON_TREE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_BINARY_DIR}/man/tarnu-mail.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The bus starts a service by the absolute path in its Exec line, and the prefix is only known
# when installing (cmake --install --prefix, or cpack's /usr), so the service file is written
# then, straight to its place: a copy in the build tree would be shared by concurrent installs.
foreach(kind BINDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(installed_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(installed_${kind} "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
install(CODE "
  set(TARNU_INSTALLED_PROGRAM \"${installed_BINDIR}/tarnu-mail\")
  set(service \"\$ENV{DESTDIR}${installed_DATADIR}/dbus-1/services/app.tarnu.Mail.service\")
  message(STATUS \"Installing: \${service}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/app.tarnu.Mail.service.in\" \"\${service}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${service}\")
")

# The Debian package: the installation above under /usr, with the dependencies dpkg-shlibdeps
# finds for the program and its web process extension, and stripped binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnu-mail)
set(CPACK_PACKAGE_VENDOR "The Tarnu Mail developers")
set(CPACK_PACKAGE_CONTACT "The Tarnu Mail developers <${TARNU_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop window for a mail server's web client")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnu Mail shows the web client of one mail server in a window of its own.\n"
    "It puts the open folder and the unread count in the window title and on the\n"
    "launcher, turns the page's notifications into desktop notifications, opens\n"
    "mailto: links in the web client's compose screen and links to other sites in\n"
    "the web browser, and offers native dialogs for downloads, uploads, alerts\n"
    "and prompts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarnu.app")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
