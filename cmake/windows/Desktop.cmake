# The desktop program for Windows (included by cmake/Windows.cmake when a Qt
# for Windows is given): a windowed program with its icon and version, and
# beside it at the top of the build tree what it loads at run time, as
# windeployqt would place it. Debian's host windeployqt cannot read a cross
# build, so the list is written here.
set_target_properties(tavelo-push-desktop PROPERTIES WIN32_EXECUTABLE ON)
tavelo_windows_resources(tavelo-push-desktop "tavelo-push desktop program")

# Qt's DLLs the program links, and the plugins it loads: the Windows
# platform, the native style, TLS for https downloads. The offscreen
# platform and QtTest serve the Qt tests only and are not installed.
set(TAVELO_QT_DLLS Core Gui Widgets Network Concurrent)
set(TAVELO_QT_PLUGINS platforms/qwindows styles/qwindowsvistastyle tls/qschannelbackend tls/qcertonlybackend)
set(TAVELO_QT_TEST_FILES bin/Qt6Test.dll plugins/platforms/qoffscreen.dll)
# Qt's own Chinese texts (standard buttons, menus, dialogs), from Debian's
# qt6-translations-l10n: the same Qt version as the cross build.
set(TAVELO_QT_TRANSLATIONS_DIR /usr/share/qt6/translations CACHE PATH "Qt's .qm files")
set(TAVELO_QT_TRANSLATIONS qtbase_zh_CN.qm)

# The MinGW runtime that Qt's DLLs and the program share.
set(TAVELO_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    find_file(path_${dll} ${dll} PATHS /usr/${TAVELO_MINGW_PREFIX}/lib /usr/${TAVELO_MINGW_PREFIX}/bin
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    set(path ${path_${dll}})
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "the MinGW runtime DLL ${dll} was not found")
  endif()
  list(APPEND TAVELO_RUNTIME_DLLS ${path})
endforeach()

# Pairs of source and place under the program folder.
set(deploy)
foreach(module ${TAVELO_QT_DLLS})
  list(APPEND deploy ${TAVELO_QT_PREFIX}/bin/Qt6${module}.dll "Qt6${module}.dll")
endforeach()
foreach(plugin ${TAVELO_QT_PLUGINS})
  list(APPEND deploy ${TAVELO_QT_PREFIX}/plugins/${plugin}.dll "${plugin}.dll")
endforeach()
foreach(dll ${TAVELO_RUNTIME_DLLS})
  get_filename_component(name ${dll} NAME)
  list(APPEND deploy ${dll} ${name})
endforeach()
foreach(qm ${TAVELO_QT_TRANSLATIONS})
  list(APPEND deploy ${TAVELO_QT_TRANSLATIONS_DIR}/${qm} "translations/${qm}")
endforeach()
set(test_deploy)
foreach(file ${TAVELO_QT_TEST_FILES})
  string(REGEX REPLACE "^(bin|plugins)/" "" place ${file})
  list(APPEND test_deploy ${TAVELO_QT_PREFIX}/${file} ${place})
endforeach()

# Copies the pairs at build time; installs those of the program.
function(tavelo_deploy target pairs install)
  set(commands)
  set(outputs)
  list(LENGTH pairs n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} source)
    list(GET pairs ${j} place)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${source} is missing: rebuild Qt for Windows (scripts/build-qt-windows.sh)")
    endif()
    list(APPEND outputs ${CMAKE_BINARY_DIR}/${place})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${CMAKE_BINARY_DIR}/${place})
    if(install)
      get_filename_component(folder ${place} DIRECTORY)
      install(FILES ${source} DESTINATION "./${folder}" COMPONENT desktop)
    endif()
  endforeach()
  add_custom_command(OUTPUT ${outputs} ${commands} VERBATIM)
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()

tavelo_deploy(tavelo_desktop_files "${deploy}" TRUE)
tavelo_deploy(tavelo_qt_test_files "${test_deploy}" FALSE)
add_dependencies(tavelo-push-desktop tavelo_desktop_files)

install(TARGETS tavelo-push tavelo-push-desktop RUNTIME DESTINATION . COMPONENT desktop)
