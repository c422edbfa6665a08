# Writes the mail host's unit for the prefix of this install ("cmake --install" runs it, as
# the prefix is known only then). In: KV_TEMPLATE, KV_OUTPUT, and KV_BINDIR and KV_DOCDIR
# below CMAKE_INSTALL_PREFIX. A prefix may hold blanks, quotes, '%' or '$': systemd splits
# ExecStart at blanks outside quotes and unescapes backslashes there, and expands
# %-specifiers in ExecStart and Documentation, so both are written in its own escapes. The
# program's path itself is never searched for $-variables, so '$' stays as it is there.

function(kv_without_specifiers text out)
  string(REPLACE "%" "%%" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One word of a command line: in double quotes, with '\' and '"' escaped.
function(kv_command_word text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  kv_without_specifiers("\"${text}\"" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A file: URI: every byte but letters, digits and "-._~/" percent-encoded.
function(kv_file_uri path out)
  set(uri "file:")
  string(LENGTH "${path}" length)
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${path}" ${at} 1 byte)
    if(byte MATCHES "^[A-Za-z0-9._~/-]$")
      string(APPEND uri "${byte}")
    else()
      string(HEX "${byte}" hex)
      string(TOUPPER "${hex}" hex)
      string(APPEND uri "%${hex}")
    endif()
    math(EXPR at "${at} + 1")
  endwhile()
  kv_without_specifiers("${uri}" uri)
  set(${out} "${uri}" PARENT_SCOPE)
endfunction()

kv_command_word("${CMAKE_INSTALL_PREFIX}/${KV_BINDIR}/korvel-mailhost" KV_MAILHOST_COMMAND)
kv_file_uri("${CMAKE_INSTALL_PREFIX}/${KV_DOCDIR}/mailhost.md" KV_DOC_URI)
configure_file("${KV_TEMPLATE}" "${KV_OUTPUT}" @ONLY)
file(INSTALL "${KV_OUTPUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
