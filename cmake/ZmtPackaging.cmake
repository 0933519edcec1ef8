# Debian packages with CPack, one per deliverable: every install rule names its package as
# its COMPONENT, and each component becomes the package of that name. The runtime
# dependencies are computed with dpkg-shlibdeps. scripts/package.sh builds them.
# Included at the end of the top-level CMakeLists.txt, once every install rule is known.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZMT-2 suite builders <zmt2-suite@localhost>"
    CACHE STRING "Maintainer field of the Debian packages: Name <e-mail>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Named, so that a single package is still built as a component.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# One block per package: its name and description, and what it needs beyond the shared
# libraries its programs link.
set(CPACK_DEBIAN_ZMT2_PACKAGE_NAME zmt2)
set(CPACK_DEBIAN_ZMT2_DESCRIPTION "program for ZMT-2 temperature and humidity loggers
 ZMT2 reads, programs and shows the missions of ZMT-2 loggers (1-Wire chips
 DS1922L, DS1922T, DS1923 and the logger of family 0x21) through serial and USB
 1-Wire adapters; zmt2-cli does the same from scripts.")
# Cyrillic glyphs, and the condensed face the windows are laid out for.
set(CPACK_DEBIAN_ZMT2_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_ZMT2_PACKAGE_RECOMMENDS "fonts-dejavu-extra, xdg-utils, qt6-translations-l10n")

set(CPACK_DEBIAN_USBQSC_PACKAGE_NAME usbqsc)
set(CPACK_DEBIAN_USBQSC_DESCRIPTION "configuration utility of the USB four-port serial adapter
 usbqsc edits the adapter's chip options and USB transfer settings for its driver,
 runs internal and external loopback tests on a port, sets the driver's debug level
 and renames the adapter's COM ports.")

set(CPACK_DEBIAN_USBQSD_PACKAGE_NAME usbqsd)
set(CPACK_DEBIAN_USBQSD_DESCRIPTION "driver host of the USB four-port serial adapter
 usbqsd runs the adapter's driver with simulated adapters and publishes its COM ports
 as pseudo-terminals in /run/usbqsd for ordinary programs; its control socket serves
 the configuration utility usbqsc and the debug monitor usbqsd-monitor. A systemd
 unit runs it as a service.")
# The utility that sets the driver up and starts the monitor.
set(CPACK_DEBIAN_USBQSD_PACKAGE_SUGGESTS "usbqsc")

include(CPack)
