/*
 * Builds small shader files in memory, sound ones and ones with a single field damaged, and pins
 * how the developer file functions judge, name, dump and load them. The first two tests work on
 * bytes and names alone. The later ones use a fixture that gives each test its own temporary
 * folder, where files are planted and the outcome is read back from disk. Refusal texts are
 * compared word for word nearly everywhere, so rewording a message in the code under test breaks
 * these tests.
 */
#include "mods/developer_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mods::developer {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the value in the host's byte order and checks no bounds, so at + 4 must not exceed the
// size of the buffer.
void Put(Bytes& bytes, std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// A container of one part ("DXIL" by default) filling size bytes.
Bytes Container(std::size_t size, const char* part = "DXIL") {
  // The size must be at least 44, the header, table and part header together; below that the
  // writes leave the buffer and size - 44 wraps. Bytes 4 to 19 keep the filler, yet such
  // containers are expected to pass, so acceptance cannot depend on a valid digest there.
  Bytes bytes(size, 0x5A);
  std::memcpy(bytes.data(), "DXBC", 4);
  Put(bytes, 20, 1);
  Put(bytes, 24, static_cast<std::uint32_t>(size));
  Put(bytes, 28, 1);
  // The only part starts right after the 32-byte header and its one 4-byte table entry.
  Put(bytes, 32, 36);
  std::memcpy(bytes.data() + 36, part, 4);
  // The part's size leaves out its own 8-byte header: for 128 bytes it is 84, and 36 + 8 + 84 ends
  // exactly at the end of the file.
  Put(bytes, 40, static_cast<std::uint32_t>(size - 44));
  return bytes;
}

// Needs at least 5 words, since the header is written whatever the size.
Bytes Spirv(std::size_t words) {
  Bytes bytes(words * 4);
  const std::uint32_t head[] = {0x07230203, 0x00010000, 0, 1, 0};
  for (std::size_t i = 0; i < 5; ++i) Put(bytes, i * 4, head[i]);
  // The high half of an instruction's first word is its length in words, so each of these is one
  // word long and the module ends on an instruction boundary.
  for (std::size_t i = 5; i < words; ++i) Put(bytes, i * 4, 1u << 16);  // OpNop
  return bytes;
}

struct Case {
  const char* name;
  const char* extension;
  Bytes bytes;
  const char* refused;  // "" for in use
};

TEST(LiveFileChecks, AcceptSoundShadersAndSayWhyOthersAreRefused) {
  Bytes short_total = Container(128);
  Put(short_total, 24, 200);
  Bytes part_past = Container(128);
  // The part's data starts at byte 44, so 84 bytes are left for the 1000 claimed.
  Put(part_past, 40, 1000);
  Bytes offset_past = Container(128);
  Put(offset_past, 32, 4000);
  Bytes table_past = Container(64);
  // A table of 100 entries would end at byte 32 + 400 = 432, far beyond the 64 there are.
  Put(table_past, 28, 100);
  Bytes no_shader = Container(64, "RDEF");
  Bytes spirv_cut = Spirv(8);
  // Word 7 is the last of the 8, but now claims a length of 5 words.
  Put(spirv_cut, 7 * 4, 5u << 16);
  Bytes d3d9 = {0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
  Bytes d3d9_open = d3d9;
  // Cuts the last four bytes, which hold the end token.
  d3d9_open.resize(8);
  const Case cases[] = {
      {"DXIL container", ".cso", Container(256), ""},
      {"DXBC container", ".cso", Container(256, "SHEX"), ""},
      {"empty file", ".cso", {}, "empty file"},
      {"bad magic", ".cso", Bytes(64, 'X'), "no DXBC container (bad magic)"},
      {"shorter than a header", ".cso", Bytes{'D', 'X', 'B', 'C'}, "shorter than a container header (32 bytes)"},
      {"size field past the end", ".cso", short_total, "the container says 200 bytes, the file has 128"},
      {"part past the end", ".cso", part_past, "part 0 runs past the end of the file"},
      {"part offset past the end", ".cso", offset_past, "part 0 starts past the end of the file"},
      {"part table past the end", ".cso", table_past, "the part table runs past the end of the file"},
      {"no shader part", ".cso", no_shader, "the container holds no shader part (SHDR, SHEX or DXIL)"},
      {"too big", ".cso", Container(kLiveFileLimit + 64), "larger than 4 MiB"},
      {"SPIR-V", ".spv", Spirv(12), ""},
      {"SPIR-V bad magic", ".spv", Container(64), "no SPIR-V module (bad magic)"},
      {"SPIR-V instruction past the end", ".spv", spirv_cut, "the instruction at word 7 runs past the end of the file"},
      {"GLSL", ".glsl", Bytes{'v', 'o', 'i', 'd'}, ""},
      {"GLSL with a NUL", ".glsl", Bytes{'v', 0, 'd'}, "not text (a NUL byte)"},
      {"Direct3D 9", ".d3d9", d3d9, ""},
      {"Direct3D 9 without end", ".d3d9", d3d9_open, "no end token"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckLiveBytes(c.extension, c.bytes), c.refused) << c.name;
  }
}

TEST(ShaderFileNames, AreTheHashAndTheKindsExtensionOnly) {
  EXPECT_EQ(FileName(0x6BC6B2F3, ShaderKind::dxil), "0x6BC6B2F3.cso");
  EXPECT_EQ(FileName(0x1, ShaderKind::spirv), "0x00000001.spv");
  EXPECT_EQ(FileName(0xABCDEF01, ShaderKind::unknown), "0xABCDEF01.bin");
  // The temporary buffer lives until the end of the full expression, so the pointer stays valid
  // during the call.
  EXPECT_EQ(KindOf(Container(64).data(), 64, false), ShaderKind::dxil);
  EXPECT_EQ(KindOf(Container(64, "SHEX").data(), 64, false), ShaderKind::dxbc);
  EXPECT_EQ(KindOf(Spirv(6).data(), 24, false), ShaderKind::spirv);
  // The same 13 bytes give glsl or unknown depending on the last argument alone.
  EXPECT_EQ(KindOf("void main(){}", 13, true), ShaderKind::glsl);
  EXPECT_EQ(KindOf("void main(){}", 13, false), ShaderKind::unknown);

  ASSERT_TRUE(ParseLiveName("0x6bc6b2f3.cso"));
  EXPECT_EQ(ParseLiveName("0x6bc6b2f3.cso")->hash, 0x6BC6B2F3u);
  EXPECT_EQ(ParseLiveName("0X0000ABCD.spv")->extension, ".spv");
  // The .bin name that FileName gives an unknown kind is among those refused, so such a dump
  // cannot be loaded back under its own name.
  for (const char* other : {"0x6BC6B2F3.bin", "0x6BC6B2F.cso", "6BC6B2F3.cso", "0x6BC6B2FG.cso", "0x6BC6B2F3.cso.part",
                            "0x6BC6B2F3", "readme.txt", "0x6BC6B2F3..\\x.cso"}) {
    EXPECT_FALSE(ParseLiveName(other)) << other;
  }
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("orvane-developer-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted run may have left. The folder itself is not created, so tests start
    // with no root at all.
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // A file that is missing or cannot be opened reads as empty, so comparing with non-empty bytes
  // also proves that the file exists.
  static Bytes Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes can be read
    // back as soon as the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path root_;
};

TEST_F(Folder, ADumpIsWrittenOnceAndNeverOverOtherBytes) {
  const Bytes code = Container(128);
  // Nothing has created the dumps folder yet, so WriteDump has to make it.
  const DumpOutcome first = WriteDump(root_ / "dumps", 0x6BC6B2F3, ShaderKind::dxil, code);
  EXPECT_EQ(first.result, DumpResult::written);
  EXPECT_EQ(first.path, root_ / "dumps" / "0x6BC6B2F3.cso");
  EXPECT_EQ(Read(first.path), code);
  EXPECT_EQ(WriteDump(root_ / "dumps", 0x6BC6B2F3, ShaderKind::dxil, code).result, DumpResult::already_there);

  const Bytes other = Container(96);
  Write(root_ / "dumps" / "0x00000002.cso", other);
  const DumpOutcome refused = WriteDump(root_ / "dumps", 0x2, ShaderKind::dxil, code);
  EXPECT_EQ(refused.result, DumpResult::other_bytes_there);
  EXPECT_EQ(Read(root_ / "dumps" / "0x00000002.cso"), other);
  // No half-written files are left behind.
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "dumps")) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
}

TEST_F(Folder, AFolderThatCannotBeMadeIsAFailureWithItsReason) {
  Write(root_ / "taken", {1, 2, 3});  // a file where the folder would go
  const DumpOutcome outcome = WriteDump(root_ / "taken", 0x1, ShaderKind::dxil, Container(64));
  EXPECT_EQ(outcome.result, DumpResult::failed);
  EXPECT_NE(outcome.reason.find("cannot make the folder: "), std::string::npos) << outcome.reason;
}

TEST_F(Folder, TheLiveFolderIsReadByNameWithEachFilesState) {
  EXPECT_TRUE(ReadLiveFolder(root_ / "live").files.empty());  // none yet: nothing refused
  Write(root_ / "live" / "0x6BC6B2F3.cso", Container(128));
  // This module is sound by itself; only the hash it shares with the .cso gets it refused. Hex
  // case does not tell the two names apart.
  Write(root_ / "live" / "0x6bc6b2f3.spv", Spirv(8));  // names the same shader
  Write(root_ / "live" / "0x00000001.cso", {});
  Write(root_ / "live" / "notes.txt", {'h', 'i'});
  const LiveFolder folder = ReadLiveFolder(root_ / "live");
  EXPECT_TRUE(folder.error.empty());
  // Stops the test here if the count is wrong, because the lines below index the list.
  ASSERT_EQ(folder.files.size(), 4u);
  // The list is in name order, not the order of writing. Upper case sorts before lower, so
  // 0x6BC6B2F3.cso comes ahead of 0x6bc6b2f3.spv and is the one that keeps the hash.
  EXPECT_EQ(folder.files[0].name, "0x00000001.cso");
  EXPECT_EQ(folder.files[0].refused, "empty file");
  EXPECT_EQ(folder.files[1].name, "0x6BC6B2F3.cso");
  EXPECT_EQ(folder.files[1].refused, "");
  EXPECT_EQ(folder.files[1].hash, 0x6BC6B2F3u);
  EXPECT_EQ(folder.files[1].bytes, Container(128));
  EXPECT_EQ(folder.files[2].refused, "names the same shader as 0x6BC6B2F3.cso");
  EXPECT_TRUE(folder.files[2].bytes.empty());
  EXPECT_EQ(folder.files[3].refused, "not named 0x12345678 with .cso, .spv, .glsl or .d3d9");
}

}  // namespace
}  // namespace mods::developer
