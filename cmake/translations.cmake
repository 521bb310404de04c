# SPDX-License-Identifier: GPL-3.0-or-later
#
# The program's texts in the user's language: the template po/tarnu-mail.pot is made from the
# sources, the desktop entry and the AppStream metadata with xgettext
# (`cmake --build build --target pot`), and `update-po` merges it into each language's po file.
# Each language of po/LINGUAS has its po/LANG.po, compiled with msgfmt into
# build/locale/LANG/LC_MESSAGES/tarnu-mail.mo beside the program and installed to
# <datadir>/locale. The same po files translate the desktop entry (msgfmt --desktop) and the
# metadata (msgfmt --xml, by the metainfo ITS rules that xgettext and msgfmt find themselves): the
# build tree gets both translated, and packaging installs those.

find_program(XGETTEXT xgettext REQUIRED)
find_program(MSGFMT msgfmt REQUIRED)
find_program(MSGMERGE msgmerge REQUIRED)

set(TARNU_GETTEXT_PACKAGE tarnu-mail)
file(GLOB_RECURSE TARNU_TRANSLATED_SOURCES RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
     src/*.cpp src/*.h)
list(SORT TARNU_TRANSLATED_SOURCES)
set(TARNU_POT ${CMAKE_SOURCE_DIR}/po/${TARNU_GETTEXT_PACKAGE}.pot)
set(TARNU_DESKTOP_TEMPLATE data/app.tarnu.Mail.desktop.in)
set(TARNU_METAINFO_TEMPLATE data/app.tarnu.Mail.metainfo.xml.in)

# The template, written into the source tree so that translators find it there: the program's
# texts, then the desktop entry's and the metadata's joined to them.
set(TARNU_XGETTEXT_OPTIONS --from-code=UTF-8 --add-comments=Translators --sort-by-file
    --no-location --package-name=${PROJECT_NAME} --package-version=${PROJECT_VERSION}
    --msgid-bugs-address=${TARNU_SUPPORT_ADDRESS} --output=${TARNU_POT})
add_custom_target(pot
  COMMAND ${XGETTEXT} ${TARNU_XGETTEXT_OPTIONS} --language=C++ --keyword=_ --keyword=N_
          --keyword=C_:1c,2 --keyword=NC_:1c,2 --keyword=ngettext:1,2 ${TARNU_TRANSLATED_SOURCES}
  COMMAND ${XGETTEXT} ${TARNU_XGETTEXT_OPTIONS} --join-existing --language=Desktop
          ${TARNU_DESKTOP_TEMPLATE}
  COMMAND ${XGETTEXT} ${TARNU_XGETTEXT_OPTIONS} --join-existing ${TARNU_METAINFO_TEMPLATE}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Writing po/${TARNU_GETTEXT_PACKAGE}.pot"
  VERBATIM)

file(STRINGS ${CMAKE_SOURCE_DIR}/po/LINGUAS TARNU_LINGUAS REGEX "^[^#]")
set(TARNU_PO_FILES)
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
  list(APPEND TARNU_PO_FILES ${po})
  list(APPEND TARNU_MO_FILES ${mo})
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()

# Each language's po file brought up to the template (`cmake --build build --target update-po`,
# after `pot`): new texts come in untranslated, changed ones marked fuzzy, for a translator to do.
set(TARNU_MSGMERGE_COMMANDS)
foreach(po IN LISTS TARNU_PO_FILES)
  list(APPEND TARNU_MSGMERGE_COMMANDS
       COMMAND ${MSGMERGE} --quiet --update --backup=none --no-location ${po} ${TARNU_POT})
endforeach()
add_custom_target(update-po ${TARNU_MSGMERGE_COMMANDS}
  COMMENT "Bringing po/*.po up to po/${TARNU_GETTEXT_PACKAGE}.pot"
  VERBATIM)

# The desktop entry and the metadata (from those packaging configures, build/*.in) with every
# language's texts beside the English ones; msgfmt reads the languages from po/LINGUAS. The
# releases, which the metadata takes from debian/changelog, are not in the template and stay
# English.
set(TARNU_DESKTOP_FILE ${CMAKE_BINARY_DIR}/app.tarnu.Mail.desktop)
set(TARNU_METAINFO_FILE ${CMAKE_BINARY_DIR}/app.tarnu.Mail.metainfo.xml)
add_custom_command(OUTPUT ${TARNU_DESKTOP_FILE}
  COMMAND ${MSGFMT} --desktop --template=${TARNU_DESKTOP_FILE}.in
          -d ${CMAKE_SOURCE_DIR}/po --output-file=${TARNU_DESKTOP_FILE}
  DEPENDS ${TARNU_DESKTOP_FILE}.in ${TARNU_PO_FILES} po/LINGUAS
  COMMENT "Translating the desktop entry"
  VERBATIM)
add_custom_command(OUTPUT ${TARNU_METAINFO_FILE}
  COMMAND ${MSGFMT} --xml --template=${TARNU_METAINFO_FILE}.in -d ${CMAKE_SOURCE_DIR}/po
          --output-file=${TARNU_METAINFO_FILE}
  DEPENDS ${TARNU_METAINFO_FILE}.in ${TARNU_PO_FILES} po/LINGUAS
  COMMENT "Translating the AppStream metadata"
  VERBATIM)
add_custom_target(translations ALL
  DEPENDS ${TARNU_MO_FILES} ${TARNU_DESKTOP_FILE} ${TARNU_METAINFO_FILE})
