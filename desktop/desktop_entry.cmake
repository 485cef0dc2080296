# Writes the desktop entry with the installed program's absolute path, so the
# file manager starts the program wherever the prefix is, on PATH or not.
#
#   cmake -DTEMPLATE=<.desktop.in> -DPROGRAM=<installed program> -DOUT=<.desktop> -P desktop_entry.cmake
#
# Also included by the install step with the same three variables set.

foreach(v TEMPLATE PROGRAM OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "desktop_entry: ${v} is required")
  endif()
endforeach()
# Inside the quoted Exec argument these would need escapes of two kinds (the
# entry's own and the Exec quoting); a prefix holding one is refused.
if(PROGRAM MATCHES "[\"`$\\\\%\n]" OR NOT IS_ABSOLUTE "${PROGRAM}")
  message(FATAL_ERROR "desktop_entry: the program path '${PROGRAM}' must be absolute and "
                      "hold none of \" ` $ \\ % or a line break")
endif()
set(QV_PROGRAM "${PROGRAM}")
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
