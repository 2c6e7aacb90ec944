# The Debian package (cpack -G DEB; scripts/package builds it): what `cmake --install` puts in place, under
# /usr. The package holds no autostart entry: launch at login is off until the user turns it on in the menu,
# which writes the user's own entry.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessary")
set(CPACK_PACKAGE_CONTACT "Tessary maintainers <maintainers@tessary.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control Sonos speakers from the desktop's status area")
# Lines kept short for package managers' list views.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Tessary lives in the status area of a Linux desktop and controls the Sonos"
    "speakers of the local network: play, pause, skip, volume, groups and favorites"
    "from its menu, the scroll wheel and the keyboard's media keys. The package also"
    "holds tessary-cli, the same controls from a terminal and from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TESSARY_HOMEPAGE}")
# The architecture is left to CPack, which asks dpkg.
# The libraries' packages come from the binaries themselves (dpkg-shlibdeps, with the versions the build
# linked against); without it the list the build links is written out. Qt Network is linked but none of it
# is used (HTTP goes through libcurl), so the linker drops it and the package does not depend on it.
find_program(TESSARY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TESSARY_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6core6 (>= ${TESSARY_QT_VERSION}), libqt6gui6 (>= ${TESSARY_QT_VERSION}), \
libqt6widgets6 (>= ${TESSARY_QT_VERSION}), libqt6dbus6 (>= ${TESSARY_QT_VERSION}), \
libqt6svg6 (>= ${TESSARY_QT_VERSION}), libcurl4, libexpat1, libstdc++6, libc6")
endif()

include(CPack)
