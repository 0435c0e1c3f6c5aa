#pragma once
// The picture of the about page, kept as a JPEG in the program's resources.

#include <windows.h>

#include <cstddef>

#include "kwin/gdi.h"

namespace korvane {

// The JPEG bytes decoded into a bitmap. Fails with the decoder's reason for
// bytes that do not decode, or the system's for a bitmap it cannot make.
kwin::GdiObject<HBITMAP> PictureFromJpeg(const unsigned char* data, std::size_t size);

// The about page's picture from the program's resources. Fails with the
// system's reason when the resource cannot be read, or as PictureFromJpeg.
kwin::GdiObject<HBITMAP> LoadAboutPicture();

}  // namespace korvane
