# The installed tree: the program, its desktop entry, hicolor icons, AppStream metainfo and the
# package documents; cpack turns it into the .deb.
include(GNUInstallDirs)

set(ZORVIK_DEB_PACKAGE "zorvik-desktop")  # the descriptor's package name
set(linux_src ${CMAKE_CURRENT_SOURCE_DIR}/linux)
set(linux_out ${CMAKE_CURRENT_BINARY_DIR}/linux)

# The entry's Exec line names the installed program, so it is written when the prefix is known:
# at install time (cmake --install --prefix, cpack's /usr).
set(ZORVIK_INSTALLED_PROGRAM "@ZORVIK_INSTALLED_PROGRAM@")
configure_file(${linux_src}/site.quorin.desktop.desktop.in
               ${linux_out}/${ZORVIK_IDENTIFIER}.desktop.in @ONLY)
configure_file(${linux_src}/site.quorin.desktop.metainfo.xml.in
               ${linux_out}/${ZORVIK_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(${linux_src}/changelog.in ${linux_out}/changelog @ONLY)
# Debian wants the changelog compressed, and reproducibly (no name, no time stamp).
add_custom_command(OUTPUT ${linux_out}/changelog.gz
  COMMAND gzip -9nc ${linux_out}/changelog > ${linux_out}/changelog.gz
  DEPENDS ${linux_out}/changelog VERBATIM)
add_custom_command(OUTPUT ${linux_out}/zorvik.1.gz
  COMMAND gzip -9nc ${linux_src}/zorvik.1 > ${linux_out}/zorvik.1.gz
  DEPENDS ${linux_src}/zorvik.1 VERBATIM)
add_custom_target(zorvik_package_documents ALL
                  DEPENDS ${linux_out}/changelog.gz ${linux_out}/zorvik.1.gz)

install(TARGETS zorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(ZORVIK_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zorvik\")
  configure_file(\"${linux_out}/${ZORVIK_IDENTIFIER}.desktop.in\"
                 \"${linux_out}/install/${ZORVIK_IDENTIFIER}.desktop\" @ONLY)")
install(FILES ${linux_out}/install/${ZORVIK_IDENTIFIER}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_out}/${ZORVIK_IDENTIFIER}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Every size of the icon set; the @2x image is the 256-pixel one.
foreach(pair "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${ZORVIK_IDENTIFIER}.png)
endforeach()
install(FILES ${linux_out}/zorvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${linux_src}/copyright ${linux_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZORVIK_DEB_PACKAGE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZORVIK_DEB_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${ZORVIK_MAKER})
set(CPACK_PACKAGE_CONTACT ${ZORVIK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${ZORVIK_DEB_PACKAGE}_${PROJECT_VERSION}_amd64")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${ZORVIK_MAKER_HOST}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# cpack indents the lines after the first; Debian allows 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Desktop client of the Zorvik web application
Zorvik opens the web application that quorin hosts at ${ZORVIK_MAKER_HOST} in
a window of its own, with a desktop entry and icons for the launcher. Sign-ins
and stored data stay in the program's data folder between runs.")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
