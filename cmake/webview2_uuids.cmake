# Writes a header that includes the WebView2 SDK's WebView2.h and declares the interface id of
# every interface in it for GCC: GCC ignores __declspec(uuid) in MIDL_INTERFACE, so __uuidof and
# IID_PPV_ARGS need a __CRT_UUID_DECL per interface. The ids are read from the header itself.
#   cmake -DHEADER=<WebView2.h> -DOUTPUT=<generated header> -P webview2_uuids.cmake
file(READ "${HEADER}" text)
string(REGEX MATCHALL
       "MIDL_INTERFACE\\(\"[0-9a-fA-F-]+\"\\)[ \t\r\n]+[A-Za-z0-9_]+" interfaces "${text}")
if(NOT interfaces)
  message(FATAL_ERROR "no interface ids found in ${HEADER}")
endif()
set(out "// Generated from ${HEADER} by cmake/webview2_uuids.cmake; do not edit.\n#pragma once\n\n")
string(APPEND out "#include <WebView2.h>\n\n")
foreach(entry IN LISTS interfaces)
  string(REGEX REPLACE "MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"\\)[ \t\r\n]+([A-Za-z0-9_]+)" "\\1;\\2"
         parts "${entry}")
  list(GET parts 0 guid)
  list(GET parts 1 name)
  # xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx: one 32-bit, two 16-bit and eight 8-bit fields.
  string(SUBSTRING "${guid}" 0 8 data1)
  string(SUBSTRING "${guid}" 9 4 data2)
  string(SUBSTRING "${guid}" 14 4 data3)
  string(REPLACE "-" "" tail "${guid}")
  string(SUBSTRING "${tail}" 16 16 tail)
  set(bytes "")
  foreach(offset RANGE 0 14 2)
    string(SUBSTRING "${tail}" ${offset} 2 byte)
    string(APPEND bytes ", 0x${byte}")
  endforeach()
  string(APPEND out "__CRT_UUID_DECL(${name}, 0x${data1}, 0x${data2}, 0x${data3}${bytes})\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
