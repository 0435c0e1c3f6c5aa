/*
 * Decodes JPEG bytes held in memory into a 24-bit top-down DIB section, and loads the about page's
 * JPEG from the program's RCDATA resource. DecodeJpeg drives libjpeg with an error manager whose
 * error_exit jumps back into DecodeJpeg instead of ending the process. PictureFromJpeg can then
 * throw an Error that carries the decoder's own message. Once decoding succeeds, it copies the
 * padded BGR rows into the section's bits. LoadAboutPicture finds, loads and locks the resource,
 * then hands its bytes and size to PictureFromJpeg.
 */
#include "AboutPicture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "kwin/text.h"
#include "res/resource.h"

namespace korvane {

namespace {

// Escape casts info->err, which points at manager, back to the whole ErrorTrap, so manager must
// stay the first member at offset zero.
struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf resume;
  // format_message writes at most JMSG_LENGTH_MAX characters, which is the size libjpeg requires
  // of this buffer.
  char reason[JMSG_LENGTH_MAX];
};

// libjpeg's default error handler ends the process; this one keeps the
// decoder's reason and returns to the decoder instead.
void Escape(j_common_ptr info) {
  auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
  trap->manager.format_message(info, trap->reason);
  std::longjmp(trap->resume, 1);
}

// Decodes to top-down BGR rows padded to four bytes, as a DIB wants them;
// false with the decoder's reason when the bytes do not decode.
bool DecodeJpeg(const unsigned char* data, size_t size, int& width, int& height,
                std::vector<unsigned char>& pixels, char (&reason)[JMSG_LENGTH_MAX]) {
  jpeg_decompress_struct info{};
  ErrorTrap trap{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = Escape;
  // setjmp returns zero on the first pass; it returns nonzero only when Escape jumps back after a
  // decoder error, and the decoder is then destroyed before the reason is handed out.
  if (setjmp(trap.resume)) {
    jpeg_destroy_decompress(&info);
    std::copy(std::begin(trap.reason), std::end(trap.reason), reason);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Asking for BGR order after the header and before decompression starts lets each row go
  // straight into the DIB's byte layout with no swapping.
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  // Each row is rounded up to a multiple of four bytes: width 101 gives 303 bytes, plus 3 is 306,
  // and masking the low two bits gives 304.
  size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  // The buffer is zero-filled, so the padding bytes at each row's end stay zero.
  pixels.assign(stride * static_cast<size_t>(height), 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + stride * info.output_scanline;
    // One row is read per call, into the buffer at the offset of the current output_scanline.
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

kwin::GdiObject<HBITMAP> PictureFromJpeg(const unsigned char* data, std::size_t size) {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  char reason[JMSG_LENGTH_MAX] = {};
  if (!DecodeJpeg(data, size, width, height, pixels, reason))
    throw Error(Say(TextId::ErrorPictureNotDecoded, reason));

  BITMAPINFO bitmap{};
  bitmap.bmiHeader.biSize = sizeof bitmap.bmiHeader;
  bitmap.bmiHeader.biWidth = width;
  bitmap.bmiHeader.biHeight = -height;  // top-down rows
  bitmap.bmiHeader.biPlanes = 1;
  bitmap.bmiHeader.biBitCount = 24;
  bitmap.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  kwin::GdiObject<HBITMAP> picture(
      CreateDIBSection(nullptr, &bitmap, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!picture)
    throw Error(Say(TextId::ErrorCannotMakePicture, kwin::SystemErrorText(GetLastError())));
  // The section's rows use the same four-byte stride as the decoded buffer, so the whole buffer
  // fits its bits exactly.
  std::copy(pixels.begin(), pixels.end(), static_cast<unsigned char*>(bits));
  return picture;
}

kwin::GdiObject<HBITMAP> LoadAboutPicture() {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDR_ABOUT_JPEG), RT_RCDATA);
  // Each step runs only when the one before it succeeded, so data is null whenever any of the
  // three calls failed.
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  if (!data) throw Error(Say(TextId::ErrorPictureResource, kwin::SystemErrorText(GetLastError())));
  return PictureFromJpeg(data, SizeofResource(module, found));
}

}  // namespace korvane
