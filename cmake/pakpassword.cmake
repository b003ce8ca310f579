# Makes the generated header "pakpassword.h" from LF_PAK_PASSWORD and the
# interface target lfpakpassword that puts it on the include path.
# The password is 1 to 64 printable ASCII characters: it travels as one
# argument and is compiled into a C string.
string(LENGTH "${LF_PAK_PASSWORD}" lf_pak_password_length)
if(lf_pak_password_length EQUAL 0 OR lf_pak_password_length GREATER 64)
  message(FATAL_ERROR "LF_PAK_PASSWORD must hold 1 to 64 characters")
endif()
if(NOT "${LF_PAK_PASSWORD}" MATCHES "^[ -~]+$")
  message(FATAL_ERROR "LF_PAK_PASSWORD must hold printable ASCII characters only")
endif()
string(REPLACE "\\" "\\\\" LF_PAK_PASSWORD_C "${LF_PAK_PASSWORD}")
string(REPLACE "\"" "\\\"" LF_PAK_PASSWORD_C "${LF_PAK_PASSWORD_C}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/pakpassword.h.in ${CMAKE_BINARY_DIR}/generated/pakpassword.h @ONLY)
add_library(lfpakpassword INTERFACE)
target_include_directories(lfpakpassword INTERFACE ${CMAKE_BINARY_DIR}/generated)
