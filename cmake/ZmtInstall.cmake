# Installing the programs as Linux programs are installed: executables in bin/, desktop
# entries and icons where desktops look for them. Every install rule names the Debian
# package it belongs to as its COMPONENT (see ZmtPackaging.cmake).
include(GNUInstallDirs)

# zmt_install_program(<target> PACKAGE <package> [AS <name>])
# Puts the program into bin/, under <name> when its installed name differs from the
# target's.
function(zmt_install_program target)
    cmake_parse_arguments(ARG "" "PACKAGE;AS" "" ${ARGN})
    if(ARG_AS)
        install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR}
            RENAME ${ARG_AS} COMPONENT ${ARG_PACKAGE})
    else()
        install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${ARG_PACKAGE})
    endif()
endfunction()

# zmt_install_desktop_entry(<file.desktop> ICON <file.svg> PACKAGE <package>)
# The menu entry of a windowed program and its scalable icon, which is installed under
# the entry's name (an entry NAME.desktop says Icon=NAME).
function(zmt_install_desktop_entry entry)
    cmake_parse_arguments(ARG "" "ICON;PACKAGE" "" ${ARGN})
    get_filename_component(name ${entry} NAME_WE)
    install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT ${ARG_PACKAGE})
    install(FILES ${ARG_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${name}.svg COMPONENT ${ARG_PACKAGE})
endfunction()

# zmt_install_systemd_unit(<file> PACKAGE <package>)
# A service's unit file, where systemd looks for the units of installed packages.
function(zmt_install_systemd_unit unit)
    cmake_parse_arguments(ARG "" "PACKAGE" "" ${ARGN})
    install(FILES ${unit} DESTINATION lib/systemd/system COMPONENT ${ARG_PACKAGE})
endfunction()

# zmt_install_helper(<target> PACKAGE <package>)
# A program that only the programs of <package> run, in LIBEXECDIR/<package>.
function(zmt_install_helper target)
    cmake_parse_arguments(ARG "" "PACKAGE" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${ARG_PACKAGE}
        COMPONENT ${ARG_PACKAGE})
endfunction()

# zmt_helper_folder(<variable> PACKAGE <package>)
# Where zmt_install_helper puts the helpers of <package>, relative to the installed
# programs' folder, so that a program finds them wherever the package is installed.
function(zmt_helper_folder variable)
    cmake_parse_arguments(ARG "" "PACKAGE" "" ${ARGN})
    file(RELATIVE_PATH folder ${CMAKE_INSTALL_FULL_BINDIR}
        ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${ARG_PACKAGE})
    set(${variable} ${folder} PARENT_SCOPE)
endfunction()
