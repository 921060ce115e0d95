# The installed tree: the program, its desktop entry, hicolor icons, AppStream metainfo and the
# package documents; cpack turns it into the .deb. The release build (preset "release") compiles
# with Debian's hardening flags; every version and date comes from ZORVIK_VERSION and
# ZORVIK_RELEASE_DATE.
include(GNUInstallDirs)
find_program(ZORVIK_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)

set(ZORVIK_DEB_PACKAGE "zorvik-desktop")  # the descriptor's package name
set(ZORVIK_BRAND_LIGHT "#F5C871")         # the icon's amber
set(ZORVIK_BRAND_DARK "#11191C")          # the icon's dark slate
set(ZORVIK_SCREENSHOT_URL "https://${ZORVIK_MAKER_HOST}/desktop/screenshots/main.png" CACHE STRING
    "Where the AppStream screenshot (artifacts/linux/screenshot.png, from the package test) is published")
# The main window's size: the screenshot shows it at scale 1.
set(ZORVIK_SCREENSHOT_WIDTH 1280)
set(ZORVIK_SCREENSHOT_HEIGHT 860)
set(linux_src ${CMAKE_CURRENT_SOURCE_DIR}/linux)
set(linux_out ${CMAKE_CURRENT_BINARY_DIR}/linux)

# The release date as the documents write it: RFC 2822 in the Debian changelog, month and year in
# the manual page.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date_parts "${ZORVIK_RELEASE_DATE}")
math(EXPR release_year "${CMAKE_MATCH_1}")
math(EXPR release_month "${CMAKE_MATCH_2}")
math(EXPR release_day "${CMAKE_MATCH_3}")
set(month_names January February March April May June July August September October November
    December)
math(EXPR month_index "${release_month} - 1")
list(GET month_names ${month_index} month_name)
string(SUBSTRING "${month_name}" 0 3 month_abbreviation)
# Sakamoto's day of the week, 0 for Sunday.
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
list(GET month_offsets ${month_index} month_offset)
set(weekday_year ${release_year})
if(release_month LESS 3)
  math(EXPR weekday_year "${release_year} - 1")
endif()
math(EXPR weekday "(${weekday_year} + ${weekday_year} / 4 - ${weekday_year} / 100 + ${weekday_year} / 400 + ${month_offset} + ${release_day}) % 7")
set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
list(GET weekday_names ${weekday} weekday_name)
string(SUBSTRING "${ZORVIK_RELEASE_DATE}" 8 2 day_two_digits)
set(ZORVIK_RELEASE_DATE_RFC2822
    "${weekday_name}, ${day_two_digits} ${month_abbreviation} ${release_year} 00:00:00 +0000")
set(ZORVIK_RELEASE_MONTH_YEAR "${month_name} ${release_year}")

# The entry's Exec line names the installed program, so it is written when the prefix is known:
# at install time (cmake --install --prefix, cpack's /usr).
set(ZORVIK_INSTALLED_PROGRAM "@ZORVIK_INSTALLED_PROGRAM@")
configure_file(${linux_src}/site.quorin.desktop.desktop.in
               ${linux_out}/${ZORVIK_IDENTIFIER}.desktop.in @ONLY)
configure_file(${linux_src}/site.quorin.desktop.metainfo.xml.in
               ${linux_out}/${ZORVIK_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(${linux_src}/changelog.in ${linux_out}/changelog @ONLY)
configure_file(${linux_src}/zorvik.1.in ${linux_out}/zorvik.1 @ONLY)
# Debian wants both compressed, and reproducibly (no name, no time stamp).
foreach(document changelog zorvik.1)
  add_custom_command(OUTPUT ${linux_out}/${document}.gz
    COMMAND gzip -9nc ${linux_out}/${document} > ${linux_out}/${document}.gz
    DEPENDS ${linux_out}/${document} VERBATIM)
endforeach()

# Every size of the desktop theme and the scalable image, drawn by the icon set's generator.
set(hicolor_out ${linux_out}/hicolor)
set(hicolor_files ${hicolor_out}/scalable/apps/${ZORVIK_IDENTIFIER}.svg)
foreach(size 16 24 32 48 64 128 256 512)
  list(APPEND hicolor_files ${hicolor_out}/${size}x${size}/apps/${ZORVIK_IDENTIFIER}.png)
endforeach()
add_custom_command(OUTPUT ${hicolor_files}
  COMMAND ${ZORVIK_PYTHON3} ${PROJECT_SOURCE_DIR}/icons/generate_icons.py
          --hicolor ${hicolor_out} ${ZORVIK_IDENTIFIER}
  DEPENDS ${PROJECT_SOURCE_DIR}/icons/generate_icons.py
  COMMENT "Desktop icons, 16 to 512 pixels and scalable" VERBATIM)
add_custom_target(zorvik_package_documents ALL
                  DEPENDS ${linux_out}/changelog.gz ${linux_out}/zorvik.1.gz ${hicolor_files})

install(TARGETS zorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(ZORVIK_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zorvik\")
  configure_file(\"${linux_out}/${ZORVIK_IDENTIFIER}.desktop.in\"
                 \"${linux_out}/install/${ZORVIK_IDENTIFIER}.desktop\" @ONLY)")
install(FILES ${linux_out}/install/${ZORVIK_IDENTIFIER}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_out}/${ZORVIK_IDENTIFIER}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${hicolor_out}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${linux_out}/zorvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${linux_src}/copyright ${linux_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZORVIK_DEB_PACKAGE})

find_program(ZORVIK_DPKG NAMES dpkg)
if(ZORVIK_DPKG)
  execute_process(COMMAND ${ZORVIK_DPKG} --print-architecture OUTPUT_VARIABLE ZORVIK_DEB_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
else()
  message(WARNING "dpkg is missing: no .deb is made")
  return()
endif()
set(ZORVIK_DEB_FILE "${ZORVIK_DEB_PACKAGE}_${ZORVIK_VERSION}_${ZORVIK_DEB_ARCHITECTURE}.deb")
set(ZORVIK_DEB_FILE ${ZORVIK_DEB_FILE} PARENT_SCOPE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZORVIK_DEB_PACKAGE})
set(CPACK_PACKAGE_VERSION ${ZORVIK_VERSION})
set(CPACK_PACKAGE_VENDOR ${ZORVIK_MAKER})
set(CPACK_PACKAGE_CONTACT ${ZORVIK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
string(REGEX REPLACE "\\.deb$" "" CPACK_PACKAGE_FILE_NAME "${ZORVIK_DEB_FILE}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZORVIK_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${ZORVIK_MAKER_HOST}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Spell-checking in pages uses the dictionaries of the user's languages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# cpack indents the lines after the first; Debian allows 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Desktop client of the Zorvik web application
Zorvik opens the web application that quorin hosts at ${ZORVIK_MAKER_HOST} in
a window of its own, with a desktop entry and icons for the launcher. Sign-ins
and stored data stay in the program's data folder between runs.")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
