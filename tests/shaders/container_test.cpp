// Checks on the DXIL containers that the add-on embeds, read back with the
// compiler's own reflection (dxcompiler.dll, loaded under Wine): a valid
// signature hash, shader model 6.7 pixel shaders, the signatures and the
// bindings that the game's pipelines provide, the injected block, and no
// root signature of their own.
#include <windows.h>
#include <d3d12shader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "shaders/embedded.hpp"
#include "tests/shaders/container.hpp"
#include "tools/shaderc/dxc.hpp"

namespace {

// One row of an input or output signature, in a form that both the reflection and the expected
// table can fill, so that whole signatures compare with a single ==.
struct SignatureElement {
  std::string name;
  UINT index, reg;
  D3D_NAME system_value;
  D3D_REGISTER_COMPONENT_TYPE type;
  BYTE mask;
  std::string interpolation;  // as the disassembly names it; empty for outputs

  // The one list of fields that equality uses. A new field must be added here, or a mismatch in it
  // would go unnoticed.
  auto Tie() const { return std::tie(name, index, reg, system_value, type, mask, interpolation); }
  bool operator==(const SignatureElement& o) const { return Tie() == o.Tie(); }
};

// Used by the test framework when a comparison fails; an expected row prints like "COLOR0 r0 sv0
// type3 mask15 linear". The mask is a BYTE, which a stream would print as a character, hence the
// cast to int.
std::ostream& operator<<(std::ostream& os, const SignatureElement& e) {
  return os << e.name << e.index << " r" << e.reg << " sv" << e.system_value << " type" << e.type
            << " mask" << int(e.mask) << " " << e.interpolation;
}

struct Binding {
  std::string name;
  D3D_SHADER_INPUT_TYPE type;
  UINT reg, space;
  D3D_SRV_DIMENSION dimension;
  // Stays 0 for textures and samplers, in the table and in the values read back.
  UINT cbuffer_size;  // bytes, for constant buffers

  auto Tie() const { return std::tie(name, type, reg, space, dimension, cbuffer_size); }
  // std::set needs an ordering. It covers the same fields as equality, so two bindings that differ
  // in any of them stay separate elements.
  bool operator<(const Binding& o) const { return Tie() < o.Tie(); }
  bool operator==(const Binding& o) const { return Tie() == o.Tie(); }
};

std::ostream& operator<<(std::ostream& os, const Binding& b) {
  return os << b.name << " type" << b.type << " reg" << b.reg << " space" << b.space << " dim"
            << b.dimension << " size" << b.cbuffer_size;
}

struct ShaderCase {
  const char* name;
  const unsigned char* data;
  // Points at the embedded size instead of copying it, so SetUp reads the value when a test runs.
  const std::size_t* size;
  std::vector<SignatureElement> inputs;
  std::vector<Binding> bindings;
};

// Lets the test framework show a parameter by its name. Without it, the framework would fall back
// to dumping the struct's raw bytes.
void PrintTo(const ShaderCase& c, std::ostream* os) { *os << c.name; }

// Semantic names are case-insensitive; the reflection spells system values in capitals.
std::string Upper(std::string s) {
  // toupper is undefined for negative values other than EOF, so a char is converted to unsigned
  // char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The bytes a constant buffer's variables cover (the reflection rounds the
// buffer itself up to whole rows of 16 bytes).
UINT ContentBytes(ID3D12ShaderReflectionConstantBuffer* cb) {
  // Takes the furthest end of any variable, so their order does not matter. The injected block has
  // one variable of 52 bytes at offset 0, which gives 52 although the buffer itself reports 64. A
  // failed description gives 0, which then fails the comparison with the expected size.
  D3D12_SHADER_BUFFER_DESC desc{};
  if (FAILED(cb->GetDesc(&desc))) return 0;
  UINT end = 0;
  for (UINT i = 0; i < desc.Variables; ++i) {
    D3D12_SHADER_VARIABLE_DESC v{};
    if (SUCCEEDED(cb->GetVariableByIndex(i)->GetDesc(&v))) end = std::max(end, v.StartOffset + v.Size);
  }
  return end;
}

constexpr auto kFloat = D3D_REGISTER_COMPONENT_FLOAT32;
constexpr auto kUint = D3D_REGISTER_COMPONENT_UINT32;
constexpr auto kCb = D3D_SIT_CBUFFER;
constexpr auto kTex = D3D_SIT_TEXTURE;
constexpr auto kSmp = D3D_SIT_SAMPLER;
constexpr auto kNoDim = D3D_SRV_DIMENSION_UNKNOWN;
constexpr auto k2d = D3D_SRV_DIMENSION_TEXTURE2D;
constexpr auto k2dArray = D3D_SRV_DIMENSION_TEXTURE2DARRAY;
constexpr auto k3d = D3D_SRV_DIMENSION_TEXTURE3D;
// 13 floats of 4 bytes are 52 bytes: three full rows and one value in a fourth.
constexpr UINT kInjectionBytes = 13 * 4;
constexpr UINT kRows = 16;  // bytes in a row of four floats

// The order of the inputs counts, because they are compared as a list with the reflection's own
// order. The order of the bindings does not, because the test puts them in a set first. Constant
// buffer sizes are the bytes their variables cover, written as rows of 16 where they fill whole
// rows.
const std::vector<ShaderCase>& Cases() {
  static const std::vector<ShaderCase> cases = {
      {"output_encode",
       shaders::kOutputEncode,
       &shaders::kOutputEncodeSize,
       {{"COLOR", 0, 0, D3D_NAME_UNDEFINED, kFloat, 0xf, "linear"},
        {"TEXCOORD", 0, 1, D3D_NAME_UNDEFINED, kFloat, 0xf, "linear"},
        {"SV_Position", 0, 2, D3D_NAME_POSITION, kFloat, 0xf, "noperspective"},
        {"INSTANCE_ID", 0, 3, D3D_NAME_UNDEFINED, kUint, 0x1, "nointerpolation"}},
       {{"t0", kTex, 0, 0, k2d, 0},
        {"t1", kTex, 1, 0, k2dArray, 0},
        {"s0", kSmp, 0, 0, kNoDim, 0},
        {"cb0", kCb, 0, 0, kNoDim, 658 * kRows},
        {"shader_injection", kCb, 13, 50, kNoDim, kInjectionBytes}}},
      {"scene_composite",
       shaders::kSceneComposite,
       &shaders::kSceneCompositeSize,
       {{"TEXCOORD", 0, 0, D3D_NAME_UNDEFINED, kFloat, 0xf, "linear"},
        {"SV_Position", 0, 1, D3D_NAME_POSITION, kFloat, 0xf, "noperspective"}},
       {{"t0", kTex, 0, 0, k2d, 0},
        {"t1", kTex, 1, 0, k2dArray, 0},
        {"t2", kTex, 2, 0, k2dArray, 0},
        {"t3", kTex, 3, 0, k3d, 0},
        {"t8", kTex, 8, 0, k2d, 0},
        {"t9", kTex, 9, 0, k2d, 0},
        {"t12", kTex, 12, 0, k2d, 0},
        {"t14", kTex, 14, 0, k2d, 0},
        {"t17", kTex, 17, 0, k2d, 0},
        {"s0", kSmp, 0, 0, kNoDim, 0},
        {"s1", kSmp, 1, 0, kNoDim, 0},
        {"s2", kSmp, 2, 0, kNoDim, 0},
        {"s3", kSmp, 3, 0, kNoDim, 0},
        {"s8", kSmp, 8, 0, kNoDim, 0},
        {"s14", kSmp, 14, 0, kNoDim, 0},
        {"cb0", kCb, 0, 0, kNoDim, 658 * kRows},
        {"cb1", kCb, 1, 0, kNoDim, 300 * kRows},
        {"cb2", kCb, 2, 0, kNoDim, (20 + 32) * kRows},
        {"shader_injection", kCb, 13, 50, kNoDim, kInjectionBytes}}},
  };
  return cases;
}

// The order is part of the check: a name's position times 4 is its byte offset in the block, so
// highlight_saturation, the thirteenth, is expected at 48.
const char* const kInjectionFields[13] = {
    "peak_nits", "game_nits", "ui_nits",    "gamma_correction", "tone_mapper",
    "exposure",  "highlights", "shadows",   "contrast",         "saturation",
    "bloom",     "flare",      "highlight_saturation"};

// The compiler, loaded once for the whole program.
struct Compiler {
  dxc::Ref<dxc::IDxcCompiler3> compiler;
  dxc::Ref<dxc::IDxcUtils> utils;

  // A failure here is not reported. The references stay empty, and SetUp turns that into a test
  // failure with a message.
  Compiler() {
    dxc::CreateInstanceFn create = dxc::LoadCompiler(ORVANE_DXCOMPILER);
    if (create == nullptr) return;
    create(dxc::kClsidCompiler, dxc::kIidCompiler3, compiler.put_void());
    create(dxc::kClsidUtils, dxc::kIidUtils, utils.put_void());
  }

  static Compiler& Get() {
    // Built on first use and then shared, so the library is loaded once and not again for each
    // test.
    static Compiler c;
    return c;
  }
};

// D3D12_SHADER_DESC::Version: program type in the high word, then major and minor digits.
constexpr UINT ProgramType(UINT version) { return version >> 16; }
// With the low byte 0x67, shifting by 4 and masking gives major version 6, and the low four bits
// give minor version 7.
constexpr UINT Major(UINT version) { return (version >> 4) & 0xf; }
constexpr UINT Minor(UINT version) { return version & 0xf; }

class Container : public ::testing::TestWithParam<ShaderCase> {
 protected:
  // Runs before each test, so every test gets its own copy of the bytes and its own reflection. An
  // ASSERT that fails here keeps the test body from running, so the bodies can use reflection_ and
  // desc_ without checking them.
  void SetUp() override {
    const ShaderCase& c = GetParam();
    bytes_.assign(c.data, c.data + *c.size);
    Compiler& dxc = Compiler::Get();
    ASSERT_TRUE(dxc.compiler && dxc.utils) << "cannot load " << ORVANE_DXCOMPILER;
    const dxc::Buffer buffer{bytes_.data(), bytes_.size(), 0};
    ASSERT_TRUE(SUCCEEDED(dxc.utils->CreateReflection(&buffer, dxc::kIidShaderReflection,
                                                       reflection_.put_void())));
    ASSERT_TRUE(SUCCEEDED(reflection_->GetDesc(&desc_)));
  }

  // Returns empty text if the compiler cannot disassemble the container. The tests that read the
  // text then fail on their own: no interpolation mode is found, no samples are counted for t0 and
  // the instruction count is 0.
  std::string Disassembly() const {
    Compiler& dxc = Compiler::Get();
    const dxc::Buffer buffer{bytes_.data(), bytes_.size(), 0};
    dxc::Ref<dxc::IDxcOperationResult> result;
    dxc::Ref<dxc::IDxcBlob> text;
    if (FAILED(dxc.compiler->Disassemble(&buffer, dxc::kIidOperationResult, result.put_void())))
      return {};
    result->GetResult(text.put());
    if (!text) return {};
    // The blob's size sets the length, so the copy does not depend on a terminating zero.
    return std::string(static_cast<const char*>(text->GetBufferPointer()), text->GetBufferSize());
  }

  std::vector<unsigned char> bytes_;
  dxc::Ref<ID3D12ShaderReflection> reflection_;
  D3D12_SHADER_DESC desc_{};
};

TEST_P(Container, HasAValidSignedHash) {
  const auto header = container::ReadHeader(bytes_);
  ASSERT_TRUE(header.has_value()) << "not a DXBC container";
  // The container states its own length. A mismatch would mean that the embedded array was cut
  // short or has extra bytes.
  EXPECT_EQ(header->total_size, bytes_.size());
  // Compares with an all-zero digest first, so that a container which was never signed gets its
  // own message, apart from one whose digest is merely wrong.
  EXPECT_NE(header->digest, container::Digest{}) << "the validator did not sign the container";
  EXPECT_EQ(header->digest, container::RetailHash(bytes_))
      << "the digest is not the hash of the container";
}

TEST_P(Container, IsAShaderModel67PixelShaderWithDxil) {
  EXPECT_EQ(ProgramType(desc_.Version), UINT{D3D12_SHVER_PIXEL_SHADER});
  EXPECT_EQ(Major(desc_.Version), 6u);
  EXPECT_EQ(Minor(desc_.Version), 7u);
  // The names are kept in a multiset, so a second DXIL part would fail the count below as well as
  // a missing one.
  const auto parts = container::PartNames(bytes_);
  EXPECT_EQ(parts.count("DXIL"), 1u);
}

TEST_P(Container, CarriesNoRootSignature) {
  // RTS0 is the code of the part that holds an embedded root signature.
  EXPECT_EQ(container::PartNames(bytes_).count("RTS0"), 0u);
}

TEST_P(Container, InputSignatureMatchesTheGamesVertexShader) {
  // Interpolation modes are not in the reflection; the disassembly lists them.
  const auto modes = container::InputInterpolationModes(Disassembly());
  std::vector<SignatureElement> actual;
  for (UINT i = 0; i < desc_.InputParameters; ++i) {
    D3D12_SIGNATURE_PARAMETER_DESC p{};
    ASSERT_TRUE(SUCCEEDED(reflection_->GetInputParameterDesc(i, &p)));
    // The key must have the form that InputInterpolationModes builds, capitals followed by the
    // index, as in "SV_POSITION0". Otherwise the lookup below would find nothing.
    const std::string key = Upper(p.SemanticName) + std::to_string(p.SemanticIndex);
    // An element missing from the disassembly gets "?", which equals no expected mode. The
    // comparison then fails and shows the element, where at() alone would throw.
    actual.push_back({Upper(p.SemanticName), p.SemanticIndex, p.Register, p.SystemValueType,
                      p.ComponentType, p.Mask, modes.count(key) ? modes.at(key) : "?"});
  }
  std::vector<SignatureElement> expected = GetParam().inputs;
  // The table writes names such as "SV_Position", so both sides are put in capitals before they
  // are compared.
  for (SignatureElement& e : expected) e.name = Upper(e.name);
  EXPECT_EQ(actual, expected);
}

TEST_P(Container, OutputIsOneFloat4Target) {
  // An ASSERT, because the next step asks for output 0, which must exist.
  ASSERT_EQ(desc_.OutputParameters, 1u);
  D3D12_SIGNATURE_PARAMETER_DESC p{};
  ASSERT_TRUE(SUCCEEDED(reflection_->GetOutputParameterDesc(0, &p)));
  const SignatureElement actual{Upper(p.SemanticName), p.SemanticIndex, p.Register, p.SystemValueType,
                                p.ComponentType, p.Mask, ""};
  const SignatureElement expected{"SV_TARGET", 0, 0, D3D_NAME_TARGET, kFloat, 0xf, ""};
  EXPECT_EQ(actual, expected);
}

TEST_P(Container, BindsExactlyTheGamesResourcesAndTheInjectedBlock) {
  std::set<Binding> actual;
  for (UINT i = 0; i < desc_.BoundResources; ++i) {
    D3D12_SHADER_INPUT_BIND_DESC b{};
    ASSERT_TRUE(SUCCEEDED(reflection_->GetResourceBindingDesc(i, &b)));
    SCOPED_TRACE(b.Name);
    // Each resource must be a single binding and not an array of them.
    EXPECT_EQ(b.BindCount, 1u);
    UINT size = 0;
    // The lookup by name applies to constant buffers alone. Everything else keeps size 0, as in
    // the expected table.
    if (b.Type == D3D_SIT_CBUFFER) size = ContentBytes(reflection_->GetConstantBufferByName(b.Name));
    if (b.Type == D3D_SIT_TEXTURE) {
      EXPECT_EQ(b.ReturnType, D3D_RETURN_TYPE_FLOAT);
      // The flag is a mask of two bits, and both are set only for four components. Testing for a
      // nonzero result would also accept two or three.
      EXPECT_EQ(b.uFlags & D3D_SIF_TEXTURE_COMPONENTS, D3D_SIF_TEXTURE_COMPONENTS);  // float4
    }
    actual.insert({b.Name, b.Type, b.BindPoint, b.Space, b.Dimension, size});
  }
  const std::set<Binding> expected(GetParam().bindings.begin(), GetParam().bindings.end());
  // Both sets are sorted by the same fields, so the lists match element by element whatever order
  // the reflection reports. An extra binding fails the test just as a missing one does.
  EXPECT_EQ(std::vector<Binding>(actual.begin(), actual.end()),
            std::vector<Binding>(expected.begin(), expected.end()));
}

TEST_P(Container, InjectedBlockHoldsThe13FloatsInOrder) {
  ID3D12ShaderReflectionConstantBuffer* cb = reflection_->GetConstantBufferByName("shader_injection");
  D3D12_SHADER_BUFFER_DESC cb_desc{};
  ASSERT_TRUE(SUCCEEDED(cb->GetDesc(&cb_desc)));
  // The 52 bytes of content are rounded up to whole rows of 16, which gives 64.
  EXPECT_EQ(cb_desc.Size, 64u);  // four rows
  // The buffer holds one struct variable, so the 13 names are not variables of the buffer but
  // members of that variable's type, which is examined below.
  ASSERT_EQ(cb_desc.Variables, 1u);
  EXPECT_EQ(ContentBytes(cb), kInjectionBytes);
  ID3D12ShaderReflectionType* type = cb->GetVariableByIndex(0)->GetType();
  D3D12_SHADER_TYPE_DESC type_desc{};
  ASSERT_TRUE(SUCCEEDED(type->GetDesc(&type_desc)));
  // Stops the test here on a wrong count, so that the loop does not ask for members that do not
  // exist.
  ASSERT_EQ(type_desc.Members, 13u);
  for (UINT i = 0; i < 13; ++i) {
    SCOPED_TRACE(kInjectionFields[i]);
    EXPECT_STREQ(type->GetMemberTypeName(i), kInjectionFields[i]);
    D3D12_SHADER_TYPE_DESC member{};
    ASSERT_TRUE(SUCCEEDED(type->GetMemberTypeByIndex(i)->GetDesc(&member)));
    // The floats must lie one after the other without padding, as in a plain array of 13 floats.
    EXPECT_EQ(member.Offset, i * 4);
    EXPECT_EQ(member.Type, D3D_SVT_FLOAT);
    EXPECT_EQ(member.Class, D3D_SVC_SCALAR);
  }
}

// The composite's blur is one sample plus two cubic B-splines of four
// bilinear taps each; the output pass samples its picture once.
TEST_P(Container, SamplesTheSceneAtMostNineTimes) {
  const auto samples = container::SamplesPerTexture(Disassembly());
  // An ASSERT, because at() below would throw if no sample of t0 was found.
  ASSERT_EQ(samples.count("t0"), 1u);
  const unsigned expected = std::string(GetParam().name) == "scene_composite" ? 9 : 1;
  // The count must match exactly, so a shader that samples less often fails too.
  EXPECT_EQ(samples.at("t0"), expected);
}

// Not a check: prints the figures that the build's reviewers follow.
TEST_P(Container, ReportsSizeAndInstructionCount) {
  const unsigned count = container::InstructionCount(Disassembly());
  // A count of 0 means that the disassembly failed or that no body of main was found in it, so the
  // printed figure would say nothing.
  EXPECT_GT(count, 0u);
  std::printf("%s: %zu bytes of DXIL container, %u instructions (reflection counts %u)\n",
              GetParam().name, bytes_.size(), count, desc_.InstructionCount);
}

// Uses the case name as the test name suffix. The framework accepts just letters, digits and
// underscores there and needs each name to be unique, which also applies to new cases.
INSTANTIATE_TEST_SUITE_P(Shaders, Container, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
