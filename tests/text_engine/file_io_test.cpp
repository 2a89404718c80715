// Tests of whole-file reading and writing and of encoding detection.
#include "text_engine/file_io.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "core/error.h"

namespace text_engine {
namespace {

using test_support::Exists;
using test_support::ModeOf;
using test_support::NamesIn;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Each head is the first bytes of a file, and a mark counts only when all of its bytes are there.
// A lone FF or FE, or EF BB with or without a following byte, gives kBytes. A byte after a whole
// FF FE, even a zero, leaves the result kUtf16LE.
TEST(DetectEncoding, OnlyAWholeMarkCounts) {
  struct Case {
    std::string head;
    Encoding expected;
  };
  const Case cases[] = {
      {"\xFF\xFE", Encoding::kUtf16LE},
      {std::string("\xFF\xFE\x00", 3), Encoding::kUtf16LE},
      {"\xFE\xFF", Encoding::kUtf16BE},
      {"\xEF\xBB\xBF", Encoding::kUtf8Mark},
      {"\xFF", Encoding::kBytes},
      {"\xFE", Encoding::kBytes},
      {"\xFF"
       "a",
       Encoding::kBytes},
      {"\xFE"
       "a",
       Encoding::kBytes},
      {"\xEF\xBB", Encoding::kBytes},
      {"\xEF\xBB"
       "a",
       Encoding::kBytes},
      {"", Encoding::kBytes},
      {"abc", Encoding::kBytes},
  };
  // PrintToString puts the head's bytes, escaped, into the failure message, since most heads are
  // not printable.
  for (const auto& c : cases) EXPECT_EQ(DetectEncoding(c.head), c.expected) << testing::PrintToString(c.head);
}

TEST(ReadWholeFile, SeparatesTheMarkFromTheContent) {
  TempDir dir;
  struct Case {
    std::string bytes;
    TextFile expected;
  };
  // The expected data never holds the mark. A file holding only a mark reads as that encoding with
  // empty data, and a lone FF stays in the data as a plain byte.
  const Case cases[] = {
      {"", {Encoding::kBytes, ""}},  // an empty file is empty content
      {"a,b\r\n", {Encoding::kBytes, "a,b\r\n"}},
      {"\xFF"
       "abc",
       {Encoding::kBytes,
        "\xFF"
        "abc"}},
      {"\xEF\xBB\xBF"
       "x",
       {Encoding::kUtf8Mark, "x"}},
      {std::string("\xFF\xFE"
                   "a\0",
                   4),
       {Encoding::kUtf16LE, std::string("a\0", 2)}},
      {std::string("\xFE\xFF\0a\0", 5), {Encoding::kUtf16BE, std::string("\0a\0", 3)}},
      {"\xFF\xFE", {Encoding::kUtf16LE, ""}},
  };
  for (const auto& c : cases) {
    // The same path is used for every case, so each case's bytes are written there before it is
    // read back.
    WriteFile(dir / "f.txt", c.bytes);
    EXPECT_EQ(ReadWholeFile(dir / "f.txt"), c.expected) << testing::PrintToString(c.bytes);
  }
}

TEST(ReadWholeFile, MissingFileAndFolderAreErrors) {
  TempDir dir;
  // A folder and an empty path throw core::Error just as a missing file does.
  EXPECT_THROW(ReadWholeFile(dir / "missing.txt"), core::Error);
  EXPECT_THROW(ReadWholeFile(dir.path()), core::Error);
  EXPECT_THROW(ReadWholeFile(""), core::Error);
}

TEST(WriteWholeFile, WritesMarkAndContentUnchanged) {
  TempDir dir;
  for (Encoding encoding : {Encoding::kBytes, Encoding::kUtf8Mark, Encoding::kUtf16LE, Encoding::kUtf16BE}) {
    // The data holds CR LF and a NUL, and the length 7 keeps the NUL in the string, so the write
    // must take every byte as given and change no line break.
    const TextFile text{encoding, std::string("x,y\r\n\0z", 7)};
    WriteWholeFile(dir / "out.txt", text);
    // On disk the file is the mark followed by the data exactly as given, in every encoding; the
    // data is never converted into the encoding.
    EXPECT_EQ(ReadFile(dir / "out.txt"), std::string(MarkOf(encoding)) + text.data);
    // Reading the file back must give the same encoding and data, so writing and reading are
    // inverses.
    EXPECT_EQ(ReadWholeFile(dir / "out.txt"), text);
  }
}

TEST(WriteWholeFile, KeepsPermissionBitsOfAReplacedFile) {
  TempDir dir;
  WriteFile(dir / "f.txt", "old");
  ::chmod((dir / "f.txt").c_str(), 0640);
  // Replacing an existing file must keep its mode. The result is compared with 0640 exactly, so
  // ModeOf gives only the permission bits.
  WriteWholeFile(dir / "f.txt", {Encoding::kBytes, "new"});
  EXPECT_EQ(ReadFile(dir / "f.txt"), "new");
  EXPECT_EQ(ModeOf(dir / "f.txt"), 0640u);
}

TEST(WriteWholeFile, FailureLeavesTheDestinationAsItWas) {
  TempDir dir;
  WriteFile(dir / "ro.txt", "keep");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  // The file is read-only, so the write must throw and must leave the old contents in place.
  EXPECT_THROW(WriteWholeFile(dir / "ro.txt", {Encoding::kBytes, "new"}), core::Error);
  EXPECT_EQ(ReadFile(dir / "ro.txt"), "keep");
  // A missing parent folder is not created, and NamesIn shows that neither failed write left
  // another file in dir.
  EXPECT_THROW(WriteWholeFile(dir / "no-such-folder/f.txt", {Encoding::kBytes, "new"}), core::Error);
  EXPECT_FALSE(Exists(dir / "no-such-folder"));
  EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"ro.txt"});
}

}  // namespace
}  // namespace text_engine
