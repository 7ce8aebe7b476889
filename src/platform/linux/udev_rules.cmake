# SPDX-License-Identifier: BSD-2-Clause
# The udev rule that opens the token's hidraw node to the logged-in user
# ships with the library. Relative to the install prefix by default
# (/usr gives /usr/lib/udev/rules.d); point it at /etc/udev/rules.d for a
# prefix that udev does not read.
set(KOVRAND_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
  "Where the udev rule for the token is installed (relative: under the prefix)")
install(FILES ${PROJECT_SOURCE_DIR}/udev/70-kovrand.rules
  DESTINATION ${KOVRAND_UDEV_RULES_DIR} COMPONENT udev)
