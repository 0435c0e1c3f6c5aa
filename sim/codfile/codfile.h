#pragma once
// The COD container of the simulated handheld: a small header naming the
// module, its version and vendor, the signatures and API call records, then
// the payload. See COD-FORMAT.md.
// No Windows header here: writers and readers on any system link this.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cod {

inline constexpr char kMagic[4] = {'Z', 'C', 'O', 'D'};
// Written by Encode; Decode also reads kFirstFormatVersion.
inline constexpr std::uint16_t kFormatVersion = 2;
inline constexpr std::uint16_t kFirstFormatVersion = 1;
inline constexpr std::size_t kMaxNameBytes = 127;

enum class Kind : std::uint8_t { kLibrary = 0, kApplication = 1 };

// A stand-in signature: who signed and the payload check value it signed.
// Not cryptographic.
struct Signature {
  std::string signer;       // UTF-8, 1 to 255 bytes, no control characters
  std::uint64_t check = 0;  // PayloadCheck of the payload as it was signed
};

// One platform API member that the module calls, with its number of call
// sites.
struct Call {
  std::string class_name;   // UTF-8, 1 to 255 bytes, no control characters
  std::string member;       // UTF-8, 1 to 255 bytes, no control characters
  std::uint16_t sites = 1;  // at least 1
};

struct Module {
  std::string name;     // UTF-8, see IsValidModuleName
  std::string version;  // UTF-8, at most 255 bytes, no control characters
  std::string vendor;   // UTF-8, at most 255 bytes, no control characters
  Kind kind = Kind::kLibrary;
  std::vector<std::uint8_t> payload;
  std::string title;                  // UTF-8, at most 255 bytes, no control characters
  std::vector<Signature> signatures;  // at most 255
  std::vector<Call> calls;            // at most 65535
  // The format version Decode read; Encode always writes kFormatVersion.
  std::uint16_t format = kFormatVersion;
};

// A module name: 1 to 127 bytes of UTF-8 with no blank, no control character
// and none of \ / : * ? " < > |, so that it is also a file name.
bool IsValidModuleName(std::string_view name);

// The check value a signature carries: 64-bit FNV-1a of the payload.
std::uint64_t PayloadCheck(std::span<const std::uint8_t> payload);

// Writes the container; false with a reason when a field breaks the rules.
bool Encode(const Module& module, std::vector<std::uint8_t>* out, std::string* error);

// Reads a whole container of any known format version; false with a reason
// when the bytes are not one. Version 1 modules have no title, signatures or
// calls.
bool Decode(std::span<const std::uint8_t> bytes, Module* out, std::string* error);

}  // namespace cod
