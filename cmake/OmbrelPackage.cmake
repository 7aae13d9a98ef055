# The Debian package of the install layout (scripts/package.sh runs CPack):
# the program, its pages, libKestrel with its header and pkg-config file, and
# the systemd unit, in one .deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ombrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Move the Debian revision on whenever what the package installs changes while
# the firmware version stays, or a device with the earlier package sees no
# upgrade; packaging/changelog's top entry names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_PACKAGE_CONTACT "Ombrel firmware <firmware@ombrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Application firmware of the Ombrel smart vision sensors")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Depends from the libraries the binaries load; libstelog ships in the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# ldconfig, and the unit enabled on its first install, started or restarted
# while enabled, stopped on removal and forgotten on purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst
    ${CMAKE_SOURCE_DIR}/packaging/prerm ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only what `cmake --install` lays out; the tests and benchmarks install nothing.
set(CPACK_STRIP_FILES ON)
include(CPack)
