# SPDX-License-Identifier: GPL-3.0-or-later
#
# What makes Tarnu Mail a desktop program besides its executable: the desktop file, the AppStream
# metadata, the icons, the manual page and the D-Bus service file. The build tree gets the files
# the program looks up at run time (the desktop file, and the icons in a hicolor tree under
# icons/); the installation lays everything down under the prefix. The Debian package is built
# from debian/ by dpkg-buildpackage, which runs this installation (make deb).

find_program(TARNU_RSVG_CONVERT rsvg-convert)
if(NOT TARNU_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert renders the icon's PNG sizes and is missing "
                      "(Debian: apt-get install librsvg2-bin)")
endif()
find_program(TARNU_GZIP gzip REQUIRED)

# The releases come from the package's changelog, whose newest entry must name the version being
# built; otherwise the metadata and the package would describe another release.
include(cmake/changelog.cmake)
tarnu_read_changelog(${CMAKE_SOURCE_DIR}/debian/changelog)
if(NOT TARNU_NEWEST_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog: the newest entry is '${TARNU_NEWEST_VERSION}', "
                      "not ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS debian/changelog)

# cmake/translations.cmake puts the translations in, as build/app.tarnu.Mail.desktop and
# build/app.tarnu.Mail.metainfo.xml.
configure_file(data/app.tarnu.Mail.desktop.in ${CMAKE_BINARY_DIR}/app.tarnu.Mail.desktop.in @ONLY)
configure_file(data/app.tarnu.Mail.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/app.tarnu.Mail.metainfo.xml.in @ONLY)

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
configure_file(debian/changelog ${CMAKE_BINARY_DIR}/doc/changelog COPYONLY)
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
install(FILES ${CMAKE_BINARY_DIR}/app.tarnu.Mail.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${TARNU_ICON_TREE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_BINARY_DIR}/man/tarnu-mail.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The bus starts a service by the absolute path in its Exec line, and the prefix is only known
# when installing (cmake --install --prefix, or /usr in the package), so the service file is written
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
