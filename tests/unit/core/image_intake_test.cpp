/*
 * Checks the way from a dropped item to image data: a file URI becomes a local path, one file is
 * picked from a list of paths, and its content becomes a base64 data URL whose type is decided by
 * the first bytes. The tests that read files make them in a temporary folder, so refusals come
 * from real folders, pipes and missing paths. Messages are compared word for word and change
 * together with the code.
 */
#include "core/image_intake.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/planted_fifo.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

using namespace std::string_literals;

// The s suffix keeps zero bytes inside a literal; without it "II*\0 tiff" would end after three
// bytes. A mark must also be complete: BM followed by 30 zero bytes is a bitmap but BM alone is
// not, nor are the first 4 of the 8 PNG bytes a PNG.
TEST(ImageIntake, ImagesAreKnownByTheirFirstBytes) {
  struct Case {
    std::string bytes, type;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n rest"s, "image/png"},
      {"\xff\xd8\xff\xe0 jfif"s, "image/jpeg"},
      {"GIF89a..."s, "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"BM" + std::string(30, '\0'), "image/bmp"},
      {"II*\0 tiff"s, "image/tiff"},
      {"MM\0* tiff"s, "image/tiff"},
      {"BM"s, ""},
      {"\x89PNG"s, ""},
      {"plain text that says image/png"s, ""},
      {""s, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(image_type_of(c.bytes), c.type) << c.bytes;
}

TEST(ImageIntake, ReadsARegularImageFileAsADataUrl) {
  test::TempDir dir;
  // The name says text; the bytes say PNG, and the bytes decide.
  test::write_file(dir / "shot.txt", "\x89PNG\r\n\x1a\nxy"s);
  auto url = read_image_file((dir / "shot.txt").string());
  ASSERT_TRUE(url) << url.error().message;
  // The 8 signature bytes and "xy" make 10 bytes, that is three groups of 3 and one left over, so
  // the 16 base64 characters end in two padding signs.
  EXPECT_EQ(*url, "data:image/png;base64,iVBORw0KGgp4eQ==");
}

TEST(ImageIntake, RefusesWhatIsNoReadableRegularImageOfAcceptableSize) {
  test::TempDir dir;
  test::write_file(dir / "notes.png", "just text");
  EXPECT_EQ(read_image_file((dir / "notes.png").string()).error().message, "不是图片文件");

  std::filesystem::create_directory(dir / "folder.png");
  EXPECT_EQ(read_image_file((dir / "folder.png").string()).error().message,
            "读取图片文件失败：不是普通文件");

  auto missing = read_image_file((dir / "gone.png").string());
  EXPECT_EQ(missing.error().message, "读取图片文件失败：No such file or directory");

  test::write_file(dir / "huge.png", "\x89PNG\r\n\x1a\n"s);
  // Growing the file leaves the PNG signature in front, so its size, one byte over the cap, is the
  // only ground for refusal.
  std::filesystem::resize_file(dir / "huge.png", kIntakeImageCap + 1);
  EXPECT_EQ(read_image_file((dir / "huge.png").string()).error().message,
            "读取图片文件失败：文件超过 20 MiB");
}

TEST(ImageIntake, APlantedFifoIsRefusedWithoutWaiting) {
  test::TempDir dir;
  test::PlantedFifo fifo(dir / "pipe.png");
  // Opening a FIFO to read normally blocks until a writer comes, so the call itself is watched for
  // its return, besides its message.
  EXPECT_TRUE(fifo.call_returns([&] {
    EXPECT_EQ(read_image_file((dir / "pipe.png").string()).error().message,
              "读取图片文件失败：不是普通文件");
  }));
}

TEST(ImageIntake, TheFirstImageOfADropIsTakenWhereverItStands) {
  test::TempDir dir;
  test::write_file(dir / "notes.txt", "just text");
  test::write_file(dir / "a.png", "\x89PNG\r\n\x1a\nxy"s);
  test::write_file(dir / "b.gif", "GIF89a.."s);
  const std::string txt = (dir / "notes.txt").string(), png = (dir / "a.png").string(),
                    gif = (dir / "b.gif").string(), gone = (dir / "gone.png").string();
  // The path is the one the outcome belongs to: the first image, or the first path of the drop if
  // none is an image. So {gone, txt} reports the missing file, not that the text file is no image.
  struct Case {
    std::vector<std::string> paths;
    std::string path, outcome;  // a data URL's type, or the refusal
  };
  const Case cases[] = {
      {{txt, png}, png, "data:image/png"},
      {{gone, txt, gif, png}, gif, "data:image/gif"},
      {{png, gif}, png, "data:image/png"},
      {{txt}, txt, "不是图片文件"},
      {{gone, txt}, gone, "读取图片文件失败：No such file or directory"},
  };
  for (const Case& c : cases) {
    const auto file = first_dropped_image(c.paths);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, c.path);
    EXPECT_EQ(file->data_url ? file->data_url->substr(0, file->data_url->find(';'))
                             : file->data_url.error().message,
              c.outcome);
  }
  // With no paths there is nothing to name, so not even a refusal comes back.
  EXPECT_FALSE(first_dropped_image({}));
}

// An empty result means no usable local path: another host, another scheme, or an encoded zero
// byte, which would cut the path short in a C call. A percent sign without two hex digits after it
// stays as it is.
TEST(ImageIntake, LocalPathsOfFileUris) {
  EXPECT_EQ(local_path_of_uri("file:///tmp/a%20b.png"), "/tmp/a b.png");
  EXPECT_EQ(local_path_of_uri("file://localhost/tmp/%E5%9B%BE.png"), "/tmp/图.png");
  EXPECT_EQ(local_path_of_uri("file://otherhost/tmp/a.png"), "");
  EXPECT_EQ(local_path_of_uri("https://example.com/a.png"), "");
  EXPECT_EQ(local_path_of_uri("file:///tmp/a%00.png"), "");
  EXPECT_EQ(local_path_of_uri("file:///tmp/100%.png"), "/tmp/100%.png");
}

}  // namespace
}  // namespace ql
