# Every library the build needs, with the Debian packages that bring it: when one is
# missing, configure stops with a message naming the packages to install
# (scripts/install-deps.sh installs them all).

# zmt_find_package(<package> [COMPONENTS <component>...] [TARGETS <target>...]
#                  DEBIAN <debian package>...)
# find_package() of <package>; a missing component or imported target counts as missing.
macro(zmt_find_package zmt_package)
    cmake_parse_arguments(ZMT_FIND "" "" "COMPONENTS;TARGETS;DEBIAN" ${ARGN})
    find_package(${zmt_package} COMPONENTS ${ZMT_FIND_COMPONENTS})
    set(zmt_missing ${ZMT_FIND_COMPONENTS})
    if(${zmt_package}_FOUND)
        set(zmt_missing)
        foreach(zmt_target IN LISTS ZMT_FIND_TARGETS)
            if(NOT TARGET ${zmt_target})
                list(APPEND zmt_missing ${zmt_target})
            endif()
        endforeach()
    endif()
    if(NOT ${zmt_package}_FOUND OR zmt_missing)
        zmt_missing_debian_packages("${zmt_package} ${zmt_missing}" ${ZMT_FIND_DEBIAN})
    endif()
endmacro()

function(zmt_missing_debian_packages what)
    list(JOIN ARGN " " packages)
    message(FATAL_ERROR "${what} not found. On Debian 12, install it with\n"
        "  sudo apt-get install ${packages}\n"
        "or run scripts/install-deps.sh, which installs everything the build needs.")
endfunction()

find_package(Threads REQUIRED)
zmt_find_package(Qt6 COMPONENTS Core Gui Widgets PrintSupport DEBIAN qt6-base-dev libgl-dev)
zmt_find_package(Qt6 COMPONENTS Svg DEBIAN qt6-svg-dev)
# Debian's Qt Charts build files need the OpenGL widgets, which qt6-charts-dev does not
# bring.
zmt_find_package(Qt6 COMPONENTS Charts DEBIAN qt6-charts-dev libqt6opengl6-dev)
zmt_find_package(SQLite3 DEBIAN libsqlite3-dev)
zmt_find_package(PkgConfig DEBIAN pkg-config)
pkg_check_modules(LIBUSB IMPORTED_TARGET GLOBAL libusb-1.0)
if(NOT LIBUSB_FOUND)
    zmt_missing_debian_packages(libusb-1.0 libusb-1.0-0-dev)
endif()
if(BUILD_TESTING)
    zmt_find_package(Qt6 COMPONENTS Test DEBIAN qt6-base-dev)
    zmt_find_package(GTest TARGETS GTest::gtest GTest::gmock
        DEBIAN libgtest-dev libgmock-dev)
endif()
if(ZMT_BENCHMARKS)
    zmt_find_package(benchmark DEBIAN libbenchmark-dev)
endif()
