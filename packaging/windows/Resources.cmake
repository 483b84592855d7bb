# The resource script of replivo.exe (icon, version information, manifest), made from the
# project's version and the copyright line of LICENSE. The Windows build compiles it into
# the program; the Linux build's tests compile it into a small Windows program that reads
# it back through Windows' own calls, which needs no Qt for Windows.

# The sizes Windows asks for at 100 % to 200 % scale: 16 to 32 in lists and title bars,
# 20 and 40 in the taskbar and Start, 48 to 256 in Explorer's larger views.
set(REPLIVO_WINDOWS_ICON_SIZES 16 20 24 32 40 48 64 256)
set(REPLIVO_WINDOWS_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/replivo.exe.manifest)
set(_replivo_resource_template ${CMAKE_CURRENT_LIST_DIR}/replivo.rc.in)

# Writes OUTPUT, a resource script that takes the icon from ICON_FILE.
function(replivo_windows_resource_script output iconFile)
  # Windows keeps four version numbers; the project's version gives the first three (a
  # missing one is 0), the fourth is always 0.
  set(numbers)
  foreach(part IN ITEMS MAJOR MINOR PATCH)
    if(PROJECT_VERSION_${part} STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(APPEND numbers 0)
  list(JOIN numbers "," REPLIVO_VERSION_COMMAS)
  # The copyright line, as the Debian copyright file has it: "YEAR The Replivo developers";
  # the company is who holds it.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyrightLine REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright \\(c\\) " "" REPLIVO_COPYRIGHT "${copyrightLine}")
  string(REGEX REPLACE "^[0-9, -]+" "" REPLIVO_COMPANY "${REPLIVO_COPYRIGHT}")
  if(REPLIVO_COPYRIGHT STREQUAL "" OR REPLIVO_COMPANY STREQUAL "")
    message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
  endif()
  set(REPLIVO_FILE_DESCRIPTION "Replivo, live backup of watched folders")
  set(REPLIVO_ICON_FILE ${iconFile})
  set(REPLIVO_MANIFEST_FILE ${REPLIVO_WINDOWS_MANIFEST})
  configure_file(${_replivo_resource_template} ${output} @ONLY)
endfunction()
