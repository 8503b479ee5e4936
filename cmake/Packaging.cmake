# Two Debian packages from the install components (scripts/package.sh):
#   tavelo-push          the command line and its service, without Qt
#   tavelo-push-desktop  the window and its menu entry, on top of the first
# Runtime dependencies come from the binaries (dpkg-shlibdeps). The first
# line of each description is its summary.
# The maintainer (TAVELO_PACKAGE_MAINTAINER) and the revision are set in
# cmake/Install.cmake, which writes them into the changelogs too.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelo-push)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The unit and the program home name the configured prefix; the packages use the same.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET tavelo-push-desktop)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TAVELO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVELO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tavelo-push)
set(CPACK_DEBIAN_CLI_DESCRIPTION "pharmacy ERP data push agent: command line and service
Reads a pharmacy's or a wholesaler's ERP database (SQL Server, or MySQL
through ODBC) and pushes the allowed catalogue, stock, stock-in, stock-out,
sales and sale returns as JSON over HTTP to the platform on a timer. This
package holds the command line (set-up, allow flags, review listings, one
push at once) and the system service tavelo-push.service.")
# The maintainer scripts create the service's account with adduser.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "odbc-mariadb, tdsodbc")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "unixodbc")
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/deb/postinst
    ${PROJECT_SOURCE_DIR}/packaging/deb/prerm
    ${PROJECT_SOURCE_DIR}/packaging/deb/postrm)
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tavelo-push-desktop)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "pharmacy ERP data push agent: desktop program
The window of the push agent: it lives in the notification area, shows
what is pushed in seven review tabs, lets the user allow catalogue entries
and customer pharmacies, and holds the settings wizard.")
# Exactly the command line of the same build; Qt's own translations for its
# standard buttons and dialogs.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "tavelo-push (= ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), qt6-translations-l10n")

include(CPack)
