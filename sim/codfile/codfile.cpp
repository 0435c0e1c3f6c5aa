/*
 * Encodes and decodes the COD module container. The header is little-endian: magic at 0–3, format
 * version at 4–5, kind at 6, the one-byte lengths of name, version and vendor at 7–9, and the
 * 32-bit payload size at 10–13. Version 2 adds the title length at 14, the signature count at 15
 * and a 16-bit call count at 16–17. The texts, the signature records and the call records follow,
 * and the payload fills the rest of the file. Encode writes only version 2. Decode finds the
 * payload by counting back from the end of the file, reads the records with RecordReader, requires
 * them to end exactly where the payload starts, and then applies the same CheckFields rules that
 * Encode does.
 */
#include "codfile.h"

#include <cstring>

namespace cod {

namespace {

// Accepts only shortest-form UTF-8 of scalar values: C0, C1 and F5 to FF can never be lead bytes,
// so those cases fall to the final else.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // A lead byte needs `extra` continuation bytes after it. For example, E4 B8 at the end of the
    // text leaves 2 bytes, which is not more than extra = 2, so the text is rejected.
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000)) return false;
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += extra + 1;
  }
  return true;
}

bool IsPrintableText(std::string_view text) {
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Rejects bytes below 0x20 and DEL. Bytes at or above 0x80 pass here and are left to the UTF-8
    // check.
    if (c < 0x20 || c == 0x7F) return false;
  }
  return IsValidUtf8(text);
}

std::uint16_t ReadU16(const std::uint8_t* p) {
  // Little-endian: the bytes 02 00 read as 2.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutU16(std::vector<std::uint8_t>* out, std::uint16_t v) {
  out->push_back(static_cast<std::uint8_t>(v));
  out->push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<std::uint8_t>(v >> shift));
}

// The 255 limit holds because every length in the header and in the records is stored in one byte.
bool IsShortText(std::string_view text) { return text.size() <= 255 && IsPrintableText(text); }

// Signer, class and member texts must also be non-empty.
bool IsRecordText(std::string_view text) { return !text.empty() && IsShortText(text); }

// Reports only the first rule broken, in this order, and leaves *error alone on success. The count
// limits match the field widths: one byte for signatures and 16 bits for calls.
bool CheckFields(const Module& m, std::string* error) {
  if (!IsValidModuleName(m.name)) {
    *error = "invalid module name";
  } else if (!IsShortText(m.version)) {
    *error = "invalid module version";
  } else if (!IsShortText(m.vendor)) {
    *error = "invalid vendor name";
  } else if (!IsShortText(m.title)) {
    *error = "invalid module title";
  } else if (m.kind != Kind::kLibrary && m.kind != Kind::kApplication) {
    *error = "unknown module kind " + std::to_string(static_cast<int>(m.kind));
  } else if (m.signatures.size() > 255) {
    *error = "more than 255 signatures";
  } else if (m.calls.size() > 0xFFFF) {
    *error = "more than 65535 call records";
  } else {
    for (const Signature& s : m.signatures) {
      if (!IsRecordText(s.signer)) {
        *error = "invalid signer name";
        return false;
      }
    }
    for (const Call& c : m.calls) {
      if (!IsRecordText(c.class_name) || !IsRecordText(c.member) || c.sites == 0) {
        *error = "invalid call record";
        return false;
      }
    }
    return true;
  }
  return false;
}

void PutText(std::vector<std::uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
}

// Reads the records of a version 2 container from `p` up to `end`.
class RecordReader {
 public:
  // end is the start of the payload, so no record read can run into the payload bytes.
  RecordReader(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

  bool Text(size_t size, std::string* out) {
    if (static_cast<size_t>(end_ - p_) < size) return false;
    out->assign(reinterpret_cast<const char*>(p_), size);
    p_ += size;
    return true;
  }
  // One length byte, then that many bytes of text.
  bool ShortText(std::string* out) {
    std::uint8_t size = 0;
    return Byte(&size) && Text(size, out);
  }
  bool Byte(std::uint8_t* out) {
    if (p_ == end_) return false;
    *out = *p_++;
    return true;
  }
  bool U16(std::uint16_t* out) {
    if (end_ - p_ < 2) return false;
    *out = ReadU16(p_);
    p_ += 2;
    return true;
  }
  bool U64(std::uint64_t* out) {
    if (end_ - p_ < 8) return false;
    *out = ReadU32(p_) | (static_cast<std::uint64_t>(ReadU32(p_ + 4)) << 32);
    p_ += 8;
    return true;
  }
  const std::uint8_t* at() const { return p_; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// Version 1 ends after the payload size at offset 14. Version 2 adds the title length, the
// signature count and the call count: 1 + 1 + 2 = 4 more bytes.
constexpr std::size_t kHeaderSizeV1 = 14;
constexpr std::size_t kHeaderSizeV2 = 18;

}  // namespace

bool IsValidModuleName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Bytes at or below 0x20 are rejected before strchr runs, so a NUL byte is refused here and
    // never reaches strchr.
    if (c <= 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", ch) != nullptr) return false;
  }
  return IsValidUtf8(name);
}

std::uint64_t PayloadCheck(std::span<const std::uint8_t> payload) {
  std::uint64_t x = 1469598103934665603ull;
  // Each byte is XORed in and then multiplied. An empty payload returns the starting value
  // unchanged.
  for (std::uint8_t b : payload) x = (x ^ b) * 1099511628211ull;
  return x;
}

bool Encode(const Module& m, std::vector<std::uint8_t>* out, std::string* error) {
  if (!CheckFields(m, error)) return false;
  // The header stores the payload size in 32 bits.
  if (m.payload.size() > 0xFFFFFFFFu) {
    *error = "payload too large";
    return false;
  }
  // Adds up exactly the bytes written below, so the single reserve is enough. Each signature takes
  // a length byte, the text and an 8-byte check. Each call takes two length bytes, two texts and 2
  // bytes for sites.
  size_t size = kHeaderSizeV2 + m.name.size() + m.version.size() + m.vendor.size() +
                m.title.size() + m.payload.size();
  for (const Signature& s : m.signatures) size += 1 + s.signer.size() + 8;
  for (const Call& c : m.calls) size += 1 + c.class_name.size() + 1 + c.member.size() + 2;
  // Reached only after validation, so a failed Encode leaves *out untouched.
  out->clear();
  out->reserve(size);
  out->insert(out->end(), kMagic, kMagic + 4);
  PutU16(out, kFormatVersion);
  out->push_back(static_cast<std::uint8_t>(m.kind));
  out->push_back(static_cast<std::uint8_t>(m.name.size()));
  out->push_back(static_cast<std::uint8_t>(m.version.size()));
  out->push_back(static_cast<std::uint8_t>(m.vendor.size()));
  // The payload size goes at offset 10, before the title length, so that versions 1 and 2 share
  // their first 14 bytes.
  PutU32(out, static_cast<std::uint32_t>(m.payload.size()));
  out->push_back(static_cast<std::uint8_t>(m.title.size()));
  out->push_back(static_cast<std::uint8_t>(m.signatures.size()));
  PutU16(out, static_cast<std::uint16_t>(m.calls.size()));
  for (const std::string* text : {&m.name, &m.version, &m.vendor, &m.title}) PutText(out, *text);
  for (const Signature& s : m.signatures) {
    out->push_back(static_cast<std::uint8_t>(s.signer.size()));
    PutText(out, s.signer);
    PutU32(out, static_cast<std::uint32_t>(s.check));
    PutU32(out, static_cast<std::uint32_t>(s.check >> 32));
  }
  for (const Call& c : m.calls) {
    out->push_back(static_cast<std::uint8_t>(c.class_name.size()));
    PutText(out, c.class_name);
    out->push_back(static_cast<std::uint8_t>(c.member.size()));
    PutText(out, c.member);
    PutU16(out, c.sites);
  }
  out->insert(out->end(), m.payload.begin(), m.payload.end());
  return true;
}

bool Decode(std::span<const std::uint8_t> bytes, Module* out, std::string* error) {
  // The magic is tested first, so a short non-module file still gets the "no signature" message.
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
    *error = "not a module (no ZCOD signature)";
    return false;
  }
  if (bytes.size() < 6) {
    *error = "module header cut short";
    return false;
  }
  const std::uint8_t* p = bytes.data();
  Module m;
  m.format = ReadU16(p + 4);
  if (m.format != kFirstFormatVersion && m.format != kFormatVersion) {
    *error = "module format version " + std::to_string(m.format) +
             " is not supported (known: " + std::to_string(kFirstFormatVersion) + " to " +
             std::to_string(kFormatVersion) + ")";
    return false;
  }
  size_t header = m.format == kFirstFormatVersion ? kHeaderSizeV1 : kHeaderSizeV2;
  if (bytes.size() < header) {
    *error = "module header cut short";
    return false;
  }
  // The kind is not checked here; CheckFields rejects unknown values later.
  m.kind = static_cast<Kind>(p[6]);
  std::uint64_t payload_size = ReadU32(p + 10);
  size_t title_size = 0;
  size_t signature_count = 0;
  size_t call_count = 0;
  // Version 1 files keep these at zero, so the module has no title, signatures or calls.
  if (m.format != kFirstFormatVersion) {
    title_size = p[14];
    signature_count = p[15];
    call_count = ReadU16(p + 16);
  }
  const char* wrong_length =
      "module length does not match its header (cut short or trailing bytes)";
  if (payload_size > bytes.size()) {
    *error = wrong_length;
    return false;
  }
  // Example: a 100-byte version 2 file with a payload of 60 bytes has its payload at 40–99, so the
  // texts and records must fill bytes 18–39 exactly.
  const std::uint8_t* payload = bytes.data() + bytes.size() - payload_size;
  RecordReader in(p + header, payload);
  bool complete = in.Text(p[7], &m.name) && in.Text(p[8], &m.version) && in.Text(p[9], &m.vendor) &&
                  in.Text(title_size, &m.title);
  for (size_t i = 0; complete && i < signature_count; ++i) {
    Signature s;
    complete = in.ShortText(&s.signer) && in.U64(&s.check);
    // A partly read record is still appended. This does no harm, because on failure m is dropped
    // and *out is never assigned.
    m.signatures.push_back(std::move(s));
  }
  for (size_t i = 0; complete && i < call_count; ++i) {
    Call c;
    complete = in.ShortText(&c.class_name) && in.ShortText(&c.member) && in.U16(&c.sites);
    m.calls.push_back(std::move(c));
  }
  if (!complete || in.at() != payload) {
    *error = wrong_length;
    return false;
  }
  // Structural reading only checks lengths; the content rules are checked here, so Decode accepts
  // what Encode would write.
  if (!CheckFields(m, error)) return false;
  m.payload.assign(payload, bytes.data() + bytes.size());
  *out = std::move(m);
  return true;
}

}  // namespace cod
