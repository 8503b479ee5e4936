# What `cmake --install` puts where. Component "cli" is the command line and
# its service (no Qt), component "desktop" the window and its menu entry;
# each becomes one Debian package (cmake/Packaging.cmake).
set(TAVELO_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
# The packages' maintainer (control files and changelogs) and Debian revision.
# The default is the project's noreply address; a real one is set here.
if(TAVELO_PACKAGE_MAINTAINER STREQUAL "tavelo-push maintainers <tavelo-push@localhost>")
  unset(TAVELO_PACKAGE_MAINTAINER CACHE)  # the old default, which Debian's checker refuses
endif()
set(TAVELO_PACKAGE_MAINTAINER "tavelo-push maintainers <tavelo-push@users.noreply.github.com>" CACHE STRING
    "Maintainer field of the Debian packages")
set(TAVELO_DEB_RELEASE 1)
set(TAVELO_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder of the systemd unit (relative: under the install prefix)")

install(TARGETS tavelo-push RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)

# The man pages, compressed as Debian keeps them.
find_program(TAVELO_GZIP gzip REQUIRED)
function(tavelo_gzip_file source output)
  get_filename_component(name ${source} NAME)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
    COMMAND ${TAVELO_GZIP} -9nf ${folder}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}" VERBATIM)
endfunction()
set(man_gz ${PROJECT_BINARY_DIR}/man/tavelo-push.1.gz)
tavelo_gzip_file(${TAVELO_DATA_DIR}/tavelo-push.1 ${man_gz})
set(desktop_man_gz ${PROJECT_BINARY_DIR}/man/tavelo-push-desktop.1.gz)
tavelo_gzip_file(${TAVELO_DATA_DIR}/tavelo-push-desktop.1 ${desktop_man_gz})
add_custom_target(tavelo-push-man ALL DEPENDS ${man_gz} ${desktop_man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)

# Each package's copyright (machine-readable) and changelog.Debian.gz in
# /usr/share/doc/PACKAGE, as Debian asks of every package.
function(tavelo_package_docs package component)
  set(TAVELO_DEB_PACKAGE ${package})
  set(TAVELO_DEB_VERSION ${PROJECT_VERSION}-${TAVELO_DEB_RELEASE})
  set(folder ${PROJECT_BINARY_DIR}/doc/${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/changelog.Debian.in ${folder}/in/changelog.Debian @ONLY)
  tavelo_gzip_file(${folder}/in/changelog.Debian ${folder}/changelog.Debian.gz)
  add_custom_target(tavelo-docs-${package} ALL DEPENDS ${folder}/changelog.Debian.gz)
  add_dependencies(tavelo-push-man tavelo-docs-${package})
  install(FILES ${folder}/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/packaging/deb/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
tavelo_package_docs(tavelo-push cli)

# The unit names the installed program. Restarts back off where systemd can
# (RestartSteps came with systemd 254); older ones keep the fixed pause.
set(TAVELO_UNIT_BACKOFF "# This systemd has no RestartSteps: a fixed pause between restarts.")
execute_process(COMMAND systemctl --version OUTPUT_VARIABLE systemd_version ERROR_QUIET RESULT_VARIABLE systemd_rc)
if(systemd_rc EQUAL 0 AND systemd_version MATCHES "^systemd ([0-9]+)" AND CMAKE_MATCH_1 GREATER_EQUAL 254)
  set(TAVELO_UNIT_BACKOFF "RestartSteps=5\nRestartMaxDelaySec=10min")
endif()
configure_file(${TAVELO_DATA_DIR}/tavelo-push.service.in ${PROJECT_BINARY_DIR}/tavelo-push.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tavelo-push.service DESTINATION ${TAVELO_SYSTEMD_UNIT_DIR} COMPONENT cli)

if(TARGET tavelo-push-desktop)
  install(TARGETS tavelo-push-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  install(FILES ${desktop_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
  tavelo_package_docs(tavelo-push-desktop desktop)
  install(FILES ${TAVELO_DATA_DIR}/tavelo-push-desktop.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${TAVELO_DATA_DIR}/icons/tavelo-push.svg DESTINATION ${icons}/scalable/apps COMPONENT desktop)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${TAVELO_DATA_DIR}/icons/tavelo-push-${size}.png DESTINATION ${icons}/${size}x${size}/apps
            RENAME tavelo-push.png COMPONENT desktop)
  endforeach()
endif()
