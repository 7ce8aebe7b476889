// SPDX-License-Identifier: BSD-2-Clause
// Not compiled: the include test must name this line as an edge that the
// table of rooms lacks (the cipher reaching up into the device layer).
#pragma once

#include "crypto/md5.h"
#include "device/hid_token_device.h"
