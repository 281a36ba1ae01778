# The tray's icon in the hicolor theme, at each size trays ask for and as
# SVG, named TRAY_ICON_NAME (src/shell/tray.hpp). The package installs it
# under share/icons/; a build tree gets the same theme folder in icons/
# beside each program that shows the tray, where the program looks first.
set(KELVORA_TRAY_ICON_NAME app.kelvora.desktop-tray)
set(KELVORA_TRAY_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KELVORA_TRAY_ICON_THEME ${CMAKE_BINARY_DIR}/tray-icon-theme)

# source file -> folder below hicolor/, for the build tree and the package alike
set(KELVORA_TRAY_ICON_FILES "")
foreach(size IN LISTS KELVORA_TRAY_ICON_SIZES)
  list(APPEND KELVORA_TRAY_ICON_FILES "tray/${size}x${size}.png|${size}x${size}/status|png")
endforeach()
list(APPEND KELVORA_TRAY_ICON_FILES "tray.svg|scalable/status|svg")

set(KELVORA_TRAY_ICON_THEME_FILES "")
foreach(entry IN LISTS KELVORA_TRAY_ICON_FILES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 folder)
  list(GET parts 2 extension)
  if(EXISTS ${PROJECT_SOURCE_DIR}/icons/${file})
    set(copy ${KELVORA_TRAY_ICON_THEME}/hicolor/${folder}/${KELVORA_TRAY_ICON_NAME}.${extension})
    configure_file(${PROJECT_SOURCE_DIR}/icons/${file} ${copy} COPYONLY)
    list(APPEND KELVORA_TRAY_ICON_THEME_FILES ${copy})
  endif()
endforeach()

# Puts the theme folder beside `target`'s executable, again whenever an
# icon changes.
function(kelvora_tray_icon_theme_beside target)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_tray_icons.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KELVORA_TRAY_ICON_THEME}
            $<TARGET_FILE_DIR:${target}>/icons
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${KELVORA_TRAY_ICON_THEME_FILES}
    VERBATIM)
  add_custom_target(${target}_tray_icons ALL DEPENDS ${stamp})
  add_dependencies(${target} ${target}_tray_icons)
endfunction()
