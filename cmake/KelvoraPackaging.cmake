# Installation and the Debian package: the kelvora program (the core in bin/,
# its window program in libexec/kelvora/, where the core looks), its desktop entry,
# its icons, manual page, copyright and changelog, nothing else. Everything
# is installed as the component "desktop", and only that component is
# packaged, so that install rules of the development tools never reach the
# package.
if(NOT TARGET kelvora)
  return()
endif()

set(KELVORA_APP_ID app.kelvora.desktop)
set(KELVORA_PACKAGE_COMPONENT desktop)

install(TARGETS kelvora RUNTIME DESTINATION bin COMPONENT ${KELVORA_PACKAGE_COMPONENT})
install(TARGETS kelvora-window RUNTIME DESTINATION libexec/kelvora
        COMPONENT ${KELVORA_PACKAGE_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${KELVORA_APP_ID}.desktop
        DESTINATION share/applications COMPONENT ${KELVORA_PACKAGE_COMPONENT})
# icon file -> hicolor folder (128x128@2x is the 128 icon at scale 2)
foreach(icon IN ITEMS "32x32|32x32" "128x128|128x128" "128x128@2x|128x128@2")
  string(REPLACE "|" ";" parts "${icon}")
  list(GET parts 0 file)
  list(GET parts 1 folder)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}.png
          DESTINATION share/icons/hicolor/${folder}/apps
          RENAME ${KELVORA_APP_ID}.png COMPONENT ${KELVORA_PACKAGE_COMPONENT})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/icons/icon.svg
        DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${KELVORA_APP_ID}.svg COMPONENT ${KELVORA_PACKAGE_COMPONENT})
# The tray's icon (cmake/KelvoraTrayIcons.cmake), where the core finds it.
install(DIRECTORY ${KELVORA_TRAY_ICON_THEME}/hicolor DESTINATION share/icons
        COMPONENT ${KELVORA_PACKAGE_COMPONENT})

# The manual page and the changelog go compressed, as Debian's policy asks
# (gzip -n: no name or time stamp, so the package builds the same each time).
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(compressed "")
foreach(source IN ITEMS kelvora.1 changelog)
  add_custom_command(
    OUTPUT ${packaging_out}/${source}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${PROJECT_SOURCE_DIR}/packaging/${source}
            ${packaging_out}/${source}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${source}
    VERBATIM)
  list(APPEND compressed ${packaging_out}/${source}.gz)
endforeach()
add_custom_target(kelvora_package_docs ALL DEPENDS ${compressed})
install(FILES ${packaging_out}/kelvora.1.gz DESTINATION share/man/man1
        COMPONENT ${KELVORA_PACKAGE_COMPONENT})
install(FILES ${packaging_out}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION share/doc/kelvora-desktop COMPONENT ${KELVORA_PACKAGE_COMPONENT})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kelvora)
set(CPACK_PACKAGE_CONTACT "Kelvora <desktop@kelvora.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Kelvora for your computer: focus tracking during sessions started on the phone")
# The extended description, one line of at most 80 characters each.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kelvora is a phone app for focus sessions, alone or as a duel. This program"
  "links the computer to your Kelvora account with a pairing code and, while a"
  "session started on the phone runs, notes which application is in front,"
  "which site the browser shows and whether you are typing. It sorts each"
  "moment into working, distracted, neutral, grey zone or idle and sends only"
  "those states and their times to your account; application and site names"
  "stay on the computer. It lives in the tray and, once linked, starts hidden"
  "at login.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${KELVORA_PACKAGE_COMPONENT})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME kelvora-desktop)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web process aborts without Mesa's drivers, which the library only recommends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1-mesa-dri)
include(CPack)

# The package test builds the package from this build tree and checks its
# file list, control fields and documents, and runs lintian on it.
if(KELVORA_TESTS)
  add_test(NAME package.deb_contents
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/check_package.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/package-check ${PROJECT_VERSION})
  set_tests_properties(package.deb_contents PROPERTIES LABELS package TIMEOUT 300)
endif()
