# SPDX-License-Identifier: GPL-3.0-or-later
#
# The program's texts in the user's language: the template po/tarnu-mail.pot is made from the
# sources with xgettext (`cmake --build build --target pot`), each language of po/LINGUAS has its
# po/LANG.po, compiled with msgfmt into build/locale/LANG/LC_MESSAGES/tarnu-mail.mo beside the
# program and installed to <datadir>/locale.

find_program(XGETTEXT xgettext REQUIRED)
find_program(MSGFMT msgfmt REQUIRED)
find_program(MSGMERGE msgmerge REQUIRED)

set(TARNU_GETTEXT_PACKAGE tarnu-mail)
file(GLOB_RECURSE TARNU_TRANSLATED_SOURCES RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
     src/*.cpp src/*.h)
list(SORT TARNU_TRANSLATED_SOURCES)

# The template, written into the source tree so that translators find it there.
add_custom_target(pot
  COMMAND ${XGETTEXT} --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_
          --keyword=C_:1c,2 --keyword=NC_:1c,2 --keyword=ngettext:1,2 --add-comments=Translators
          --package-name=${PROJECT_NAME} --package-version=${PROJECT_VERSION}
          --msgid-bugs-address=${TARNU_SUPPORT_ADDRESS} --sort-by-file --no-location
          --output=${CMAKE_SOURCE_DIR}/po/${TARNU_GETTEXT_PACKAGE}.pot ${TARNU_TRANSLATED_SOURCES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Writing po/${TARNU_GETTEXT_PACKAGE}.pot")

file(STRINGS ${CMAKE_SOURCE_DIR}/po/LINGUAS TARNU_LINGUAS REGEX "^[^#]")
set(TARNU_MO_FILES)
foreach(language IN LISTS TARNU_LINGUAS)
  string(STRIP "${language}" language)
  set(po ${CMAKE_SOURCE_DIR}/po/${language}.po)
  set(mo ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES/${TARNU_GETTEXT_PACKAGE}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES
    COMMAND ${MSGFMT} --check --output-file=${mo} ${po}
    DEPENDS ${po}
    COMMENT "Compiling the ${language} translation")
  list(APPEND TARNU_MO_FILES ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(translations ALL DEPENDS ${TARNU_MO_FILES})
