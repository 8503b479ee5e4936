# What `cmake --install` puts where. Component "cli" is the command line and
# its service (no Qt), component "desktop" the window and its menu entry;
# each becomes one Debian package (cmake/Packaging.cmake).
set(TAVELO_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(TAVELO_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder of the systemd unit (relative: under the install prefix)")

install(TARGETS tavelo-push RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)

# The man page, compressed as Debian keeps them.
find_program(TAVELO_GZIP gzip REQUIRED)
set(man_gz ${PROJECT_BINARY_DIR}/man/tavelo-push.1.gz)
add_custom_command(OUTPUT ${man_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${TAVELO_DATA_DIR}/tavelo-push.1 ${PROJECT_BINARY_DIR}/man/tavelo-push.1
  COMMAND ${TAVELO_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/tavelo-push.1
  DEPENDS ${TAVELO_DATA_DIR}/tavelo-push.1
  COMMENT "Compressing the man page" VERBATIM)
add_custom_target(tavelo-push-man ALL DEPENDS ${man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)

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
  install(FILES ${TAVELO_DATA_DIR}/tavelo-push-desktop.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${TAVELO_DATA_DIR}/icons/tavelo-push.svg DESTINATION ${icons}/scalable/apps COMPONENT desktop)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${TAVELO_DATA_DIR}/icons/tavelo-push-${size}.png DESTINATION ${icons}/${size}x${size}/apps
            RENAME tavelo-push.png COMPONENT desktop)
  endforeach()
endif()
