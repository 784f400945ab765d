// Takes apart one SDP service record, as its raw bytes arrive from the device: a data element
// sequence of attribute ID / value pairs. Writes a listing of every attribute and element (the
// text the service search prints) and collects every UUID it meets, widened to BtUuid.
//
// The record is outside input: every length is checked against the bytes that are there, nesting
// stops at level 16 (an attribute's value is level 0), and unknown element types are refused.
// A record that breaks any of these ends the walk with false, after a failure line in the
// listing; nothing is read outside [bytes, bytes + size). Pure function; any thread.
#pragma once

#include "bluetooth/BtUuid.h"
#include "util/Vector.h"

#include <cstddef>
#include <string>

namespace Brenn {

// The deepest nesting level accepted.
constexpr int kSdpMaxLevel = 16;

// Appends the listing to `listing` and the UUIDs, in the order met, to `uuids`. True when the
// whole record was well-formed.
bool walkSdpRecord(const unsigned char* bytes,
                   std::size_t size,
                   std::string& listing,
                   VLUtil::Vector<BtUuid>& uuids);

// The text of attribute `attributeId` of a well-formed record (0x0100 is the service name,
// 0x0101 its description): true with the raw bytes in `text` when the attribute is there and is
// a string; false otherwise, `text` untouched.
bool sdpTextAttribute(const unsigned char* bytes,
                      std::size_t size,
                      int attributeId,
                      std::string& text);

} // namespace Brenn
