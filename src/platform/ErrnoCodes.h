#pragma once
// What an errno of a Linux facility means in the Windows codes the core speaks: one table
// for every adapter, so that the same errno reads the same whichever call met it.

#include <cstdint>

namespace Platform {

/// The Windows code for the (positive) errno value error. An errno the table does not name
/// gets otherwise: the caller's code for "failed for another reason", which depends on what
/// it was doing (a bus that cannot be reached, a listing that cannot be read).
std::int32_t WindowsCodeForErrno(int error, std::int32_t otherwise);

}  // namespace Platform
