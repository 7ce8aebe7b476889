// SPDX-License-Identifier: BSD-2-Clause
// Numbered token properties and the initialisation of a token.
//
// The functions expect a context that passed ProbeContext and return a
// KOVR_STATUS. They build on the file-system exports (change to the root,
// read and write the system files), each of which checks the context again,
// and pass the codes of those calls on unchanged.
#pragma once

#include <cstdint>

#include "device/token_context.h"

namespace kovrand::admin {

// Reports property iProperty (PROP_*) into pPropBuf; iReserved must be 0.
std::uint32_t GetProperty(CTokenContext &context, std::int32_t iProperty, std::int32_t iReserved,
                          void *pPropBuf, std::uint32_t uPropBufSize);

// Changes property iProperty. Every call first makes the root current;
// numbers that cannot be set do nothing more and report success.
std::uint32_t SetProperty(CTokenContext &context, std::int32_t iProperty, const void *pPropBuf,
                          std::uint32_t uPropBufSize);

// New codes and retry counts from a TOKEN_INIT_PARAMS, an empty file system,
// the name file and the default label. Expects the root to be current.
std::uint32_t InitialiseToken(CTokenContext &context, const void *pPropBuf,
                              std::uint32_t uPropBufSize);

} // namespace kovrand::admin
