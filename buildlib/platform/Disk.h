// Disk space: how much a folder's file system can still take, so that an operation that is
// about to write a known amount can refuse before it fills the disk.
//
// Plain function; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// The bytes an ordinary user may still write on the file system holding `folder`. False, with
// `error` set to the errno, when the folder cannot be looked at.
bool freeSpace(const std::string& folder, int64_t& bytes, int& error);

} // namespace Platform
