#include "mods/developer_survey.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace mods::developer {
namespace {

constexpr std::uint32_t kPixel = 0x80;

ShaderFacts FactsOf(const Survey& survey, std::uint32_t hash) {
  for (const ShaderFacts& s : survey.Facts()) {
    if (s.hash == hash) return s;
  }
  ADD_FAILURE() << "no shader " << hash;
  return {};
}

TEST(Survey, RecordsEachShaderOnceWithPipelinesAndTheLastFramesUses) {
  Survey survey;
  const std::vector<std::uint8_t> code(100, 7);
  EXPECT_TRUE(survey.NotePipeline(0xA, kPixel, ShaderKind::dxil, code.data(), code.size()));
  EXPECT_FALSE(survey.NotePipeline(0xA, kPixel, ShaderKind::dxil, code.data(), code.size()));
  survey.NoteUse(0xA, false);
  survey.NoteUse(0xA, false);
  survey.NoteUse(0xA, true);
  survey.NoteUse(0xB, false);  // not a shader seen: nothing
  EXPECT_EQ(FactsOf(survey, 0xA).draws, 0u);  // the frame is not complete yet
  survey.EndFrame();
  ShaderFacts a = FactsOf(survey, 0xA);
  EXPECT_EQ(a.pipelines, 2u);
  EXPECT_EQ(a.draws, 2u);
  EXPECT_EQ(a.dispatches, 1u);
  EXPECT_TRUE(a.kept);
  survey.NotePipelineGone(0xA);
  survey.EndFrame();
  a = FactsOf(survey, 0xA);
  EXPECT_EQ(a.pipelines, 1u);
  EXPECT_EQ(a.draws, 0u);
  EXPECT_EQ(survey.Count(), 1u);
  ASSERT_TRUE(survey.Bytes(0xA));
  EXPECT_EQ(*survey.Bytes(0xA), code);
}

TEST(Survey, KeepsCopiesWithinItsBoundDroppingTheLeastUsedFirst) {
  Survey survey(250);
  const std::vector<std::uint8_t> code(100, 1);
  survey.NotePipeline(1, kPixel, ShaderKind::dxil, code.data(), code.size());
  survey.NotePipeline(2, kPixel, ShaderKind::dxil, code.data(), code.size());
  survey.NoteUse(1, false);  // 1 is used in a later frame than 2 was seen
  survey.EndFrame();
  survey.NoteUse(1, false);
  survey.NotePipeline(3, kPixel, ShaderKind::dxil, code.data(), code.size());
  EXPECT_LE(survey.KeptTotal(), 250u);
  EXPECT_TRUE(survey.Bytes(1));
  EXPECT_FALSE(survey.Bytes(2));  // the least recently used copy went
  EXPECT_FALSE(FactsOf(survey, 2).kept);
  EXPECT_TRUE(survey.Bytes(3));
  // Larger than the whole bound: recorded, never kept.
  const std::vector<std::uint8_t> huge(300, 2);
  survey.NotePipeline(4, kPixel, ShaderKind::dxil, huge.data(), huge.size());
  EXPECT_FALSE(survey.Bytes(4));
  EXPECT_EQ(FactsOf(survey, 4).size, 300u);
  // Bytes that are not the game's are not kept.
  survey.NotePipeline(5, kPixel, ShaderKind::dxil, nullptr, 50);
  EXPECT_FALSE(survey.Bytes(5));
}

}  // namespace
}  // namespace mods::developer
