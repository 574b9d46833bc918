# `make package` builds one Debian package per install component:
#   app      -> veltrix        the desktop program
#   service  -> veltrix-cloud  the self-hostable service, where this tree builds it
# Each package's dependencies are read from the libraries its programs link (dpkg-shlibdeps).
# Included last, once every folder has added its install rules.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrix)
set(CPACK_PACKAGE_VENDOR MORVENT)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MORVENT <support@veltrix.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://veltrix.example/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_COMPONENTS_ALL app)
set(CPACK_DEBIAN_APP_PACKAGE_NAME veltrix)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION comm)
set(CPACK_COMPONENT_APP_DESCRIPTION
    "terminal for serial ports, TCP and UDP\n"
    "One window holds up to 16 port panels, each a serial port, a TCP client, a TCP server\n"
    "with many clients, a UDP client or a UDP server. A panel shows what the device sends as\n"
    "text or hex, sends text or hex once or in a loop with line endings and checksums, counts\n"
    "bytes, reconnects by itself and logs to rotating files.")
string(JOIN "" CPACK_COMPONENT_APP_DESCRIPTION ${CPACK_COMPONENT_APP_DESCRIPTION})

if(TARGET veltrix-cloud)
    list(APPEND CPACK_COMPONENTS_ALL service)
    set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME veltrix-cloud)
    set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
    set(CPACK_COMPONENT_SERVICE_DESCRIPTION
        "self-hostable service for Veltrix accounts, settings sync and the cloud console")
endif()

include(CPack)
