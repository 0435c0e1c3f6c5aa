# Settings of one CPack generator. The ZIPs unpack into a folder "Korvane",
# the one of the simulated handheld into the same folder as the program's.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/Korvane")
endif()
