# Installation and the Debian package: the kelvora program, its desktop entry
# and its icons, nothing else. Everything is installed as the component
# "desktop", and only that component is packaged, so that install rules of
# the development tools never reach the package.
if(NOT TARGET kelvora)
  return()
endif()

set(KELVORA_APP_ID app.kelvora.desktop)
set(KELVORA_PACKAGE_COMPONENT desktop)

install(TARGETS kelvora RUNTIME DESTINATION bin COMPONENT ${KELVORA_PACKAGE_COMPONENT})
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kelvora)
set(CPACK_PACKAGE_CONTACT "Kelvora <desktop@kelvora.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Kelvora for your computer: focus tracking during sessions started on the phone")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${KELVORA_PACKAGE_COMPONENT})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME kelvora-desktop)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web process aborts without Mesa's drivers, which the library only recommends.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1-mesa-dri)
include(CPack)

# The package test builds the package from this build tree and checks its
# file list and control fields.
if(KELVORA_TESTS)
  add_test(NAME package.deb_contents
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/check_package.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/package-check ${PROJECT_VERSION})
  set_tests_properties(package.deb_contents PROPERTIES LABELS package TIMEOUT 300)
endif()
