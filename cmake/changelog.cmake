# SPDX-License-Identifier: GPL-3.0-or-later
#
# Reads the releases from debian/changelog, the one record of them, so that the AppStream
# metadata and the manual page tell the same versions and dates as the package.
#
# tarnu_read_changelog(FILE) sets, in the caller's scope:
#   TARNU_NEWEST_VERSION   the version of the newest entry
#   TARNU_RELEASE_DATE     its date, as YYYY-MM-DD
#   TARNU_RELEASES         the <release> elements of every entry, newest first, each with the
#                          entry's items as its description
#
# An entry is a header line "tarnu-mail (VERSION) DISTRIBUTION; urgency=…", items that start with
# "  * " (continued on lines that start with four blanks) and the trailer line " -- NAME <ADDRESS>
# DAY, DD MON YYYY HH:MM:SS ZONE", as Debian's changelog format has it.

function(tarnu_xml_escape text output)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

function(tarnu_read_changelog file)
  file(READ "${file}" content)
  # The text is split into a CMake list of lines; the characters that CMake's lists treat
  # specially are put aside first and restored in the result.
  string(REPLACE ";" "@semicolon@" content "${content}")
  string(REPLACE "[" "@open@" content "${content}")
  string(REPLACE "]" "@close@" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(releases "")
  set(version "")
  set(items "")
  set(item "")
  set(newest_version "")
  set(newest_date "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^tarnu-mail \\(([^)]+)\\) ")
      set(version "${CMAKE_MATCH_1}")
      set(items "")
      set(item "")
    elseif(line MATCHES "^  \\* (.*)$")
      if(NOT item STREQUAL "")
        string(APPEND items "          <li>${item}</li>\n")
      endif()
      tarnu_xml_escape("${CMAKE_MATCH_1}" item)
    elseif(line MATCHES "^    +(.*)$" AND NOT item STREQUAL "")
      tarnu_xml_escape("${CMAKE_MATCH_1}" more)
      string(APPEND item " ${more}")
    elseif(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      set(day "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_3}")
      list(FIND months "${CMAKE_MATCH_2}" month)
      if(version STREQUAL "" OR month EQUAL -1)
        message(FATAL_ERROR "${file}: cannot read the entry that ends with: ${line}")
      endif()
      math(EXPR month "${month} + 1")
      if(month LESS 10)
        set(month "0${month}")
      endif()
      if(day LESS 10)
        set(day "0${day}")
      endif()
      if(NOT item STREQUAL "")
        string(APPEND items "          <li>${item}</li>\n")
      endif()
      tarnu_xml_escape("${version}" shown_version)
      string(APPEND releases
             "    <release version=\"${shown_version}\" date=\"${year}-${month}-${day}\">\n"
             "      <description>\n"
             "        <ul>\n"
             "${items}"
             "        </ul>\n"
             "      </description>\n"
             "    </release>\n")
      if(newest_version STREQUAL "")
        set(newest_version "${version}")
        set(newest_date "${year}-${month}-${day}")
      endif()
      set(version "")
      set(items "")
      set(item "")
    endif()
  endforeach()
  if(newest_version STREQUAL "")
    message(FATAL_ERROR "${file}: no complete entry found")
  endif()

  foreach(text releases newest_version)
    string(REPLACE "@semicolon@" ";" ${text} "${${text}}")
    string(REPLACE "@open@" "[" ${text} "${${text}}")
    string(REPLACE "@close@" "]" ${text} "${${text}}")
  endforeach()
  string(REGEX REPLACE "\n$" "" releases "${releases}")
  set(TARNU_NEWEST_VERSION "${newest_version}" PARENT_SCOPE)
  set(TARNU_RELEASE_DATE "${newest_date}" PARENT_SCOPE)
  set(TARNU_RELEASES "${releases}" PARENT_SCOPE)
endfunction()
