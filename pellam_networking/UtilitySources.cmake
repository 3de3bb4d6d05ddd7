# The pieces of the tool's utility layer that this library compiles into
# itself (it links no other deliverable). Keep this the only place that
# names files under znutils/.
set(PN_ZNUTILS_DIR ${PROJECT_SOURCE_DIR}/znutils/core)
# Types that appear in the exported interface (CharString, ErrorCode,
# PStream): compiled with default visibility.
set(PN_UTILITY_EXPORTED_SOURCES
  ${PN_ZNUTILS_DIR}/CharString.cpp
  ${PN_ZNUTILS_DIR}/ErrorCode.cpp
  ${PN_ZNUTILS_DIR}/PStream.cpp)
set(PN_UTILITY_SOURCES
  ${PN_UTILITY_EXPORTED_SOURCES}
  ${PN_ZNUTILS_DIR}/CLocale.cpp
  ${PN_ZNUTILS_DIR}/Format.cpp
  ${PN_ZNUTILS_DIR}/Lookup3.cpp
  ${PN_ZNUTILS_DIR}/TextBuffer.cpp
  ${PN_ZNUTILS_DIR}/Paths.cpp
  ${PN_ZNUTILS_DIR}/Console.cpp
  ${PN_ZNUTILS_DIR}/platform/ConsoleOutput.cpp
  ${PN_ZNUTILS_DIR}/platform/SystemErrorText.cpp)
# The headers of those types that the public headers include: installed with
# the library's headers, at the same paths below its include folder.
set(PN_UTILITY_PUBLIC_HEADERS
  ${PN_ZNUTILS_DIR}/CharString.h
  ${PN_ZNUTILS_DIR}/ErrorCode.h
  ${PN_ZNUTILS_DIR}/Table.h)
