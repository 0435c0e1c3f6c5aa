// The machine the programs run on here: the Windows system the tests run on
// (scripts/wine-system: a Chinese one, code page 936, or a Russian one whose
// two code pages differ) and a libjpeg built for the target.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

// The system's code pages, how each writes a word of its language (what the
// other tests' names and texts are written in), and the user's profile, in
// the system's own letters where the system names its user.
TEST(Environment, CodePagesAndUserAreThoseOfTheSystemTheTestsRunOn) {
  wchar_t name[16] = {};
  GetEnvironmentVariableW(L"KORVANE_WINE_SYSTEM", name, 16);
  struct Case {
    const wchar_t* system;
    UINT ansi, oem;
    const wchar_t* word;
    const char *ansiBytes, *oemBytes;
    const wchar_t* profile;  // in the temporary folder's path
  };
  const Case cases[] = {
      {L"zh_CN", 936, 936, L"保存", "\xB1\xA3\xB4\xE6", "\xB1\xA3\xB4\xE6", L"\\users\\"},
      {L"ru_RU", 1251, 866, L"Дмитрий", "\xC4\xEC\xE8\xF2\xF0\xE8\xE9",
       "\x84\xAC\xA8\xE2\xE0\xA8\xA9", L"\\users\\Дмитрий\\"},
  };
  const std::wstring system = *name ? name : L"zh_CN";
  const Case* c = nullptr;
  for (const Case& each : cases)
    if (system == each.system) c = &each;
  ASSERT_NE(c, nullptr) << "a system the test does not know";
  EXPECT_EQ(GetACP(), c->ansi);
  EXPECT_EQ(GetOEMCP(), c->oem);
  auto bytes = [&](UINT codePage) {
    char narrow[32] = {};
    WideCharToMultiByte(codePage, 0, c->word, -1, narrow, sizeof narrow, nullptr, nullptr);
    return std::string(narrow);
  };
  EXPECT_EQ(bytes(CP_ACP), c->ansiBytes);
  EXPECT_EQ(bytes(CP_OEMCP), c->oemBytes);
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  EXPECT_NE(std::wstring(temp).find(c->profile), std::wstring::npos);
}

namespace {

std::vector<unsigned char> EncodeGradient(int width, int height) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<unsigned char>(x * 255 / (width - 1));
      row[x * 3 + 1] = 128;
      row[x * 3 + 2] = static_cast<unsigned char>(c.next_scanline * 255 / (height - 1));
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<unsigned char> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

}  // namespace

TEST(Libjpeg, DecodesWhatItEncoded) {
  std::vector<unsigned char> jpeg = EncodeGradient(218, 107);
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&d);
  EXPECT_EQ(d.output_width, 218u);
  EXPECT_EQ(d.output_height, 107u);
  std::vector<unsigned char> row(d.output_width * d.output_components);
  JSAMPROW rows[] = {row.data()};
  while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, rows, 1);
  // The last row's right end is close to the encoded colour (255, 128, 255).
  EXPECT_NEAR(row[217 * 3], 255, 8);
  EXPECT_NEAR(row[217 * 3 + 1], 128, 8);
  EXPECT_NEAR(row[217 * 3 + 2], 255, 8);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}
